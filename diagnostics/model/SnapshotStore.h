#pragma once

#include "diagnostics/model/LocalSnapshot.h"

#include <QList>
#include <QString>

namespace ov {

// The folder of snapshot files: one compact JSON file per snapshot, named by
// its upper-case id. The folder is private (0700), every file 0600.
class SnapshotStore {
public:
    // Files above this size are never read.
    static constexpr qint64 maximumFileSize = 8'388'608;
    // The history lists at most this many of the newest files.
    static constexpr int historyLimit = 50;

    explicit SnapshotStore(QString root);

    // The store under the user's data folder (XDG_DATA_HOME, by default
    // ~/.local/share), at "Orvane/Scan History". Creates the data folder when it
    // is missing, not the history folder.
    static SnapshotStore local();

    const QString& root() const { return root_; }

    // Writes one snapshot file. Creates the folder when needed; a file seen
    // under its final name is always complete.
    void save(const LocalSnapshot& snapshot) const;

    // The snapshots of the newest files, newest first. Files that cannot be
    // read or are not snapshots of this store are skipped.
    QList<LocalSnapshot> history() const;

private:
    QString root_;
};

} // namespace ov
