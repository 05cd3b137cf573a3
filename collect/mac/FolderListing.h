#pragma once

#include <QString>
#include <QStringList>

namespace ov::LocalDiagnostics {

// The names in one folder, hidden ones (a leading ".") left out, in the
// order the file system gives them.
struct FolderListing {
    QStringList names;
    // The errno of a failed listing; 0 when it succeeded.
    int error = 0;
};

FolderListing visibleEntries(const QString& folder);

} // namespace ov::LocalDiagnostics
