/*
 * Reports the user accounts of this Mac in two independent blocks: the folders found in /Users
 * with their creation dates, and the account list printed by `dscl`. The first is read directly
 * from the file system, so a failure of the tool leaves it intact, and the other way round.
 */
#include "collect/mac/LocalDiagnosticsProfiles.h"

#include "collect/mac/CommandRunner.h"
#include "collect/mac/FolderListing.h"
#include "platform/Formatters.h"
#include "platform/ProcessRunner.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace ov::LocalDiagnostics {

namespace {

// The entry itself, never what a link points to; nullopt when it cannot be
// read or is not a real folder.
std::optional<QString> createdText(const QString& path)
{
    struct statx properties = {};
    const QByteArray name = QFile::encodeName(path);
    if (statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME, &properties) != 0)
        return std::nullopt;
    // The mask tells which fields were really filled in; the mode means nothing without the type
    // bit.
    if (!(properties.stx_mask & STATX_TYPE) || !S_ISDIR(properties.stx_mode))
        return std::nullopt;
    // A folder without a recorded creation time still gets its row; only nullopt makes the caller
    // drop it.
    if (!(properties.stx_mask & STATX_BTIME))
        return QStringLiteral("Unknown creation date");
    // The seconds are converted to local time, so the date is the local calendar day.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(properties.stx_btime.tv_sec);
    return format::abbreviatedDate(created.date());
}

DiagnosticBlock homeFolders(const QString& root, const QString& loginName)
{
    const QString users = toolPath(root, QStringLiteral("/Users"));
    const FolderListing listing = visibleEntries(users);
    if (listing.error) {
        DiagnosticBlock failed;
        failed.title = QStringLiteral("Local Home Folders");
        failed.issue = systemErrorText(listing.error);
        return failed;
    }

    QStringList names = listing.names;
    std::sort(names.begin(), names.end());
    DiagnosticBlock block;
    block.title = QStringLiteral("Local User Profiles");
    DiagnosticTable table;
    table.columns = {QStringLiteral("User"), QStringLiteral("Profile Path"), QStringLiteral("Created"),
                     QStringLiteral("Status")};
    // The limit is applied before the folders are told from other entries. With 200 entries of
    // which 3 are links or files, 197 rows remain, and later names are not pulled in to fill the
    // gap.
    for (const QString& name : names.mid(0, homeFolderLimit)) {
        const QString path = users + u'/' + name;
        const std::optional<QString> created = createdText(path);
        if (!created)
            continue;
        // Fields and rows are added together, so both list the same folders in the same order.
        block.fields << DiagnosticField{path, *created};
        table.rows << QStringList{name, path, *created,
                                  name == loginName ? QStringLiteral("Current user")
                                                    : QStringLiteral("Inventory only")};
    }
    block.table = table;
    return block;
}

} // namespace

QList<DiagnosticBlock> profiles(std::stop_token stop, const QString& root, const QString& loginName)
{
    const DiagnosticBlock accounts =
        toolBlock(root, QStringLiteral("Local Accounts and IDs"), QStringLiteral("/usr/bin/dscl"),
                  {QStringLiteral("."), QStringLiteral("-list"), QStringLiteral("/Users"), QStringLiteral("UniqueID")},
                  std::move(stop), 7, 500);
    // Callers get the home folders first, although the tool has already run by then.
    return {homeFolders(root, loginName), accounts};
}

} // namespace ov::LocalDiagnostics
