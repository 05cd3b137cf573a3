#pragma once

#include "console/UrlOpener.h"

namespace ov {

// Opens addresses with the desktop's default handler (the user's browser for
// https), through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace ov
