#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

// A private folder (mode 0700) named ".orvane-<UUID>" beside a destination,
// in which a file is prepared before it is moved into place. The folder and
// whatever is left in it are removed when the object goes; a failure of that
// removal is ignored.
class StagingFolder {
public:
    // Creates the folder inside `parent` without creating missing parents.
    // Throws PlatformError with the file system's reason.
    explicit StagingFolder(const QString& parent);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const QString& path() const { return path_; }

    // Writes `bytes` to a new file `name` in the folder: created 0600 (never
    // wider at any moment), written whole and flushed to disk. Returns its path.
    QString writePrivateFile(const QString& name, const QByteArray& bytes) const;

    // Moves `file` to `destination`, replacing whatever file is there in one
    // step; the result keeps the moved file's mode.
    static void moveIntoPlace(const QString& file, const QString& destination);

private:
    QString path_;
};

} // namespace ov
