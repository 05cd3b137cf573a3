#pragma once

#include <QByteArray>
#include <QString>

namespace ov::files {

// Creates `path` as a new file, mode 0600 from the first moment (never wider,
// whatever the umask), writes `bytes` whole and flushes them to disk. Fails
// when anything exists at `path`; links are not followed. A partly written
// file is removed. Throws PlatformError with the system's reason.
void createPrivateFile(const QString& path, const QByteArray& bytes);

// Replaces `folder`/`name` in one step: the bytes go to a new private file in
// the same folder (as createPrivateFile), which is renamed over the target;
// then the folder itself is flushed, as far as the file system allows. A
// reader sees the old file or the whole new one, never a part; once the
// rename is done the call succeeds.
void replaceWithPrivateFile(const QString& folder, const QString& name, const QByteArray& bytes);

// Creates the folder `path` (its parent must exist) with mode exactly 0700.
void createPrivateFolder(const QString& path);

// Moves `from` to `to` in one step, replacing a file there.
void moveIntoPlace(const QString& from, const QString& to);

} // namespace ov::files
