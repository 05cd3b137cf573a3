#pragma once

#include "console/UrlOpener.h"

#include <QList>

namespace ov::test {

// The user's browser as the console model sees it: records every address it
// is asked to open and answers as told.
class RecordingBrowser final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

} // namespace ov::test
