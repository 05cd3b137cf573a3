#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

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

// Copies what the open descriptor `source` holds, from its start to its end,
// into a new private file `path`. Holes of a sparse source stay holes. The
// copy stops as soon as the source turns out longer than `maxBytes`: the
// partial file is removed and the answer is nullopt. Otherwise the answer is
// the number of bytes copied. System failures throw PlatformError.
std::optional<qint64> copyIntoPrivateFile(int source, const QString& path, qint64 maxBytes);

// A new private file (created as createPrivateFile does) written chunk by
// chunk, for bytes that arrive as a stream. Unless finish() succeeded, the
// file is removed when the writer goes.
class PrivateFileWriter {
public:
    explicit PrivateFileWriter(const QString& path);
    ~PrivateFileWriter();
    PrivateFileWriter(const PrivateFileWriter&) = delete;
    PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;

    void write(QByteArrayView bytes);
    // Flushes the file to disk and closes it.
    void finish();
    qint64 size() const { return size_; }
    const QString& path() const { return path_; }

private:
    friend std::optional<qint64> copyIntoPrivateFile(int, const QString&, qint64);
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace ov::files
