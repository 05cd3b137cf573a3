#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "platform/Clock.h"
#include "platform/FileTree.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Bounds of one folder's walk: the storage page measures up to eight folders.
inline constexpr qint64 folderItemLimit = 25'000;
inline constexpr auto folderTimeLimit = std::chrono::seconds(4);

// The locally allocated size of one configured folder, as the block
// "Folder Usage · <path>" with "Allocated Size" and "Measured Files". Never
// fails: an unusable path, unreadable items and the item and time limits
// become the block's issue. Stops early when `stop` is requested.
DiagnosticBlock folderUsage(const QString& path, std::stop_token stop = {},
                            const FileTree& files = FileTree::system(), const Clock& clock = Clock::system());

// One row of the readout table for a measured folder: label, size, scope.
// `block` is the folder's block when one was measured.
QStringList folderTile(const QString& label, const DiagnosticBlock* block, bool remote);

// The block "Quick Storage Readouts": eight rows of free space, capacity,
// volumes, shares, downloads and cloud storage, from the mount blocks and the
// folder blocks. `remote` is true when the data does not come from this
// machine's own file system. `home` is the current user's home folder.
DiagnosticBlock storageReadouts(const DiagnosticBlock& disks, const DiagnosticBlock& network,
                                const QList<DiagnosticBlock>& folders, bool remote,
                                const QString& home = QDir::homePath());

// The storage page of a Mac from its agent's storage payload: the readouts,
// "Local Disks" and "Network Storage". Throws the decoding error when the
// payload is not an object with a "disks" list of disk records.
QList<DiagnosticBlock> agentStorage(const QByteArray& payload);

} // namespace ov::LocalDiagnostics
