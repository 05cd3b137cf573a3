#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace ov {

// The open panel of a This Mac cleanup: several files, no folders, links
// returned as links. The desktop's one is a free-standing dialog that does
// not block the window; tests hand in a scripted one.
class CleanupFileChooser {
public:
    virtual ~CleanupFileChooser() = default;
    // Calls `done` once with the chosen files in the panel's order, or with
    // none when the user cancels; never once `context` is gone.
    virtual void chooseFiles(QWidget* context, const QString& startFolder,
                             std::function<void(std::optional<QList<QUrl>>)> done) = 0;

    static CleanupFileChooser& desktop();
};

} // namespace ov
