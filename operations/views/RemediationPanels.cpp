#include "operations/views/RemediationPanels.h"

#include <QFileDialog>
#include <QPointer>

namespace ov {

namespace {

class DesktopCleanupFileChooser final : public CleanupFileChooser {
public:
    void chooseFiles(QWidget* context, const QString& startFolder,
                     std::function<void(std::optional<QList<QUrl>>)> done) override
    {
        // Not attached to the window: the page stays usable while it is open.
        auto* dialog = new QFileDialog(nullptr, QString(), startFolder);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setOption(QFileDialog::DontResolveSymlinks);
        QPointer<QWidget> alive(context);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, alive, done = std::move(done)](int result) {
            if (!alive)
                return;
            if (result != QDialog::Accepted) {
                done(std::nullopt);
                return;
            }
            done(dialog->selectedUrls());
        });
        if (context)
            QObject::connect(context, &QObject::destroyed, dialog, &QWidget::close);
        dialog->show();
    }
};

} // namespace

CleanupFileChooser& CleanupFileChooser::desktop()
{
    static DesktopCleanupFileChooser chooser;
    return chooser;
}

} // namespace ov
