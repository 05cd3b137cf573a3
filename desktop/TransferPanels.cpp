/*
 * Implements the open, save and share services of a transfer view on top of Qt's dialogs and
 * QDesktopServices. Each dialog is created on the heap, configured from the request and shown with
 * open(), which returns at once. The answer arrives later through the dialog's finished signal,
 * which calls the caller's function and turns a cancel into an empty result. The desktop()
 * functions hand out one shared object per service, and these hold no state between calls.
 */
#include "desktop/TransferPanels.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QPointer>

namespace ov {

namespace {

// The platform dialog picks either files or folders. One that takes a file or
// a folder: "Open" on a selected folder chooses it, a double click enters it.
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Set when accept() took the selected item itself; empty when QFileDialog's own accept closed
    // the dialog.
    std::optional<QString> chosen;

    void accept() override
    {
        const QStringList selected = selectedFiles();
        // QDialog::accept is called directly because in ExistingFile mode QFileDialog's version
        // would enter a selected folder instead of choosing it. Anything else, such as a typed
        // name that does not exist, is left to QFileDialog.
        if (selected.size() == 1 && QFileInfo::exists(selected.first())) {
            chosen = selected.first();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

class DesktopFileChooser final : public FileChooser {
public:
    void choose(QWidget* parent, const OpenPanelRequest& request,
                std::function<void(std::optional<QString>)> done) override
    {
        auto* dialog = new FileOrFolderDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setOption(QFileDialog::DontResolveSymlinks);
        // Choosing either kind relies on the accept() override working with Qt's own widgets, so
        // the native dialog is turned off. Qt wants this option set before the other properties.
        if (request.files && request.folders)
            dialog->setOption(QFileDialog::DontUseNativeDialog);
        // There is no mode for both kinds, so ExistingFile serves whenever files are allowed, and
        // a request without files picks a folder.
        dialog->setFileMode(request.files ? QFileDialog::ExistingFile : QFileDialog::Directory);
        if (!request.files)
            dialog->setOption(QFileDialog::ShowDirsOnly);
        if (!request.startFolder.isEmpty())
            dialog->setDirectory(request.startFolder);
        if (!request.message.isEmpty())
            dialog->setWindowTitle(request.message);
        if (!request.extensions.isEmpty()) {
            QStringList patterns;
            // Any case of the extension: the filter is case-sensitive here.
            for (const QString& extension : request.extensions) {
                // Each letter becomes a two-case set and other characters stay as they are: "mp3"
                // gives "*.[mM][pP]3".
                QString pattern = QStringLiteral("*.");
                for (const QChar c : extension)
                    pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
                patterns.append(pattern);
            }
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        }
        // The dialog is also the connection's context, so if it is destroyed along with its parent
        // the callback is dropped. Deletion on close is deferred, which leaves the dialog readable
        // here.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            if (result != QDialog::Accepted) {
                done(std::nullopt);
                return;
            }
            std::optional<QString> path = dialog->chosen;
            if (!path && !dialog->selectedFiles().isEmpty())
                path = dialog->selectedFiles().first();
            done(path);
        });
        dialog->open();
    }

    void chooseMany(QWidget* parent, const OpenPanelRequest& request,
                    std::function<void(QStringList)> done) override
    {
        // Several items are supported for folders only; a request that allows files goes to the
        // base version and yields at most one path.
        if (request.files) {
            FileChooser::chooseMany(parent, request, std::move(done));
            return;
        }
        // The platform dialog picks one folder; Qt's own lets its views select several.
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setOptions(QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog |
                           QFileDialog::ShowDirsOnly);
        dialog->setFileMode(QFileDialog::Directory);
        // Qt has no file mode for several folders, so the dialog's two views are found by their
        // object names and switched. This has to follow setFileMode, which puts them back to
        // single selection, and the option that creates Qt's own widgets. If a name did not match,
        // that view would simply keep picking one folder.
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("listView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (!request.startFolder.isEmpty())
            dialog->setDirectory(request.startFolder);
        if (!request.message.isEmpty())
            dialog->setWindowTitle(request.message);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
        dialog->open();
    }
};

class DesktopFileSaver final : public FileSaver {
public:
    void save(QWidget* parent, const SavePanelRequest& request,
              std::function<void(std::optional<QString>)> done) override
    {
        // Its own window: the panel stays usable whatever sheet the page has open.
        auto* dialog = new QFileDialog(parent, Qt::Window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(request.suggestedName);
        if (!request.extensions.isEmpty()) {
            QStringList patterns;
            for (const QString& extension : request.extensions)
                patterns.append(QStringLiteral("*.") + extension);
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
            // The first extension is added to a name typed without one: with csv and txt offered,
            // "report" becomes "report.csv".
            dialog->setDefaultSuffix(request.extensions.first());
        }
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            const QStringList chosen = dialog->selectedFiles();
            // Only the path is reported; creating and writing the file is left to the caller.
            done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
        });
        dialog->open();
    }
};

class DesktopShareOpener final : public ShareOpener {
public:
    // True means the address was handed over, not that the share is connected.
    bool open(const QUrl& address) override { return QDesktopServices::openUrl(address); }
};

} // namespace

void FileChooser::chooseMany(QWidget* parent, const OpenPanelRequest& request, std::function<void(QStringList)> done)
{
    // Adapts the single choice to a list: a path becomes a list of one, and a cancel becomes an
    // empty list.
    choose(parent, request, [done = std::move(done)](std::optional<QString> path) {
        done(path ? QStringList{*path} : QStringList());
    });
}

FileChooser& FileChooser::desktop()
{
    // Built on first use and kept until the process ends, so callers may hold its address, as
    // TransferServices does by default.
    static DesktopFileChooser chooser;
    return chooser;
}

FileSaver& FileSaver::desktop()
{
    static DesktopFileSaver saver;
    return saver;
}

ShareOpener& ShareOpener::desktop()
{
    static DesktopShareOpener opener;
    return opener;
}

} // namespace ov
