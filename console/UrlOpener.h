#pragma once

#include <QUrl>

namespace ov {

// Opens an address in the user's default browser. The console model asks for
// it; the desktop library gives the real one, tests a recording one.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Called on the GUI thread. False when the system could not open it.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace ov
