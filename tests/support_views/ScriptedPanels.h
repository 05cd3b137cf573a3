#pragma once

#include "desktop/TransferPanels.h"

#include <QList>

#include <optional>

namespace ov::test {

// Answers each open panel at once with the next scripted path (none: the user
// cancels) and keeps the requests it was shown.
class ScriptedChooser final : public FileChooser {
public:
    QList<std::optional<QString>> answers;
    QList<OpenPanelRequest> requests;

    void choose(QWidget*, const OpenPanelRequest& request, std::function<void(std::optional<QString>)> done) override
    {
        requests.append(request);
        done(answers.isEmpty() ? std::nullopt : answers.takeFirst());
    }
};

class RecordingOpener final : public ShareOpener {
public:
    bool succeeds = true;
    QList<QUrl> opened;

    bool open(const QUrl& address) override
    {
        opened.append(address);
        return succeeds;
    }
};

} // namespace ov::test
