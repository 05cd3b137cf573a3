/*
 * Collects application bundles from three folders, reads each one's Info.plist and builds a single
 * block from them. The same list feeds both the fields, ordered by path, and the table, ordered by
 * name. Folders that cannot be read add a note to the issue instead of ending the scan.
 */
#include "collect/mac/LocalDiagnosticsApplications.h"

#include "collect/mac/CommandRunner.h"
#include "collect/mac/FolderListing.h"
#include "platform/ProcessRunner.h"
#include "platform/PropertyList.h"
#include "platform/Text.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace ov::LocalDiagnostics {

namespace {

struct Application {
    QString name;
    QString version;
    QString bundleID;
    QString source;
    QString path;
};

qsizetype extensionDot(const QString& fileName)
{
    return fileName.lastIndexOf(u'.');
}

bool hasAppExtension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    // A dot at index 0 is refused, so a file named just ".app" has no extension here. Case does
    // not matter: "Tool.APP" passes.
    return dot > 0 && fileName.mid(dot + 1).toLower() == QStringLiteral("app");
}

Application readBundle(const QString& path, const QString& fileName, bool systemFolder)
{
    const std::optional<PropertyList> info = PropertyList::readFile(path + QStringLiteral("/Contents/Info.plist"));
    // A missing or unreadable property list and a missing key both give nothing, so the fallbacks
    // below cover either case and the bundle is still listed.
    auto string = [&](const QString& key) { return info ? info->string(key) : std::nullopt; };

    Application app;
    app.name = string(QStringLiteral("CFBundleName")).value_or(fileName.left(extensionDot(fileName)));
    app.version = string(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("Unknown"));
    app.bundleID = string(QStringLiteral("CFBundleIdentifier")).value_or(QStringLiteral("\u2014"));
    // The receipt is tested first, so it decides the source even for a bundle in the system
    // folder.
    if (QFileInfo::exists(path + QStringLiteral("/Contents/_MASReceipt/receipt")))
        app.source = QStringLiteral("Mac App Store");
    else if (systemFolder)
        app.source = QStringLiteral("macOS");
    else
        app.source = QStringLiteral("Unknown");
    app.path = path;
    return app;
}

} // namespace

DiagnosticBlock applications(const QString& root, const QString& home)
{
    const QString systemFolder = QStringLiteral("/System/Applications");
    const QString folders[] = {
        QStringLiteral("/Applications"),
        systemFolder,
        QDir::cleanPath(home + QStringLiteral("/Applications")),
    };

    QList<Application> apps;
    QStringList notes;
    for (const QString& folder : folders) {
        const QString listed = toolPath(root, folder);
        const FolderListing listing = visibleEntries(listed);
        // A folder that does not exist is normal, for instance in a home without its own
        // Applications folder, so it leaves no note.
        if (listing.error == ENOENT)
            continue;
        if (listing.error) {
            notes << listed + QStringLiteral(" \u00b7 ") + systemErrorText(listing.error);
            continue;
        }
        for (const QString& name : listing.names) {
            // Ends only this folder's loop. Later folders are still opened, so their errors are
            // noted even once the limit is reached.
            if (apps.size() >= applicationLimit)
                break;
            if (!hasAppExtension(name))
                continue;
            const QString path = listed + u'/' + name;
            // A bundle is a folder; anything else does not open as one.
            if (!QFileInfo(path).isDir())
                continue;
            // Compares the folder before the root was put in front, so system bundles are
            // recognised under a test root too.
            apps << readBundle(path, name, folder == systemFolder);
        }
    }

    DiagnosticBlock block;
    block.title = QStringLiteral("Installed Applications");
    for (const Application& app : apps)
        block.fields << DiagnosticField{app.path, app.version};
    // Plain comparison of the paths, independent of the table's order.
    std::stable_sort(block.fields.begin(), block.fields.end(),
                     [](const DiagnosticField& a, const DiagnosticField& b) { return a.label < b.label; });
    if (!notes.isEmpty())
        block.issue = notes.join(u'\n');

    const text::StandardOrder order;
    // Bundles with equal names keep the order in which they were found, so /Applications comes
    // before /System/Applications.
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const Application& a, const Application& b) { return order(a.name, b.name); });
    DiagnosticTable table;
    table.columns = {QStringLiteral("Application"), QStringLiteral("Version"), QStringLiteral("Bundle ID"),
                     QStringLiteral("Detected Source"), QStringLiteral("Install Location")};
    for (const Application& app : apps)
        table.rows << QStringList{app.name, app.version, app.bundleID, app.source, app.path};
    block.table = table;
    return block;
}

} // namespace ov::LocalDiagnostics
