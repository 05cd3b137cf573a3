/*
 * Lists a folder through the POSIX directory calls and reports either all visible names or an
 * error, never a partial list.
 */
#include "collect/mac/FolderListing.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>

namespace ov::LocalDiagnostics {

FolderListing visibleEntries(const QString& folder)
{
    FolderListing listing;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, so only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            listing.error = errno;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        listing.names << QFile::decodeName(entry->d_name);
    }
    closedir(dir);
    if (listing.error)
        listing.names.clear();
    return listing;
}

} // namespace ov::LocalDiagnostics
