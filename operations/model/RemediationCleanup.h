#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <sys/types.h>

namespace ov {

// The This Mac cleanup actions, in table order. The raw value is the title.
class RemediationMacAction {
public:
    enum Value : quint8 { downloads, temporary };

    constexpr RemediationMacAction(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<RemediationMacAction, 2>& allCases();

    QString title() const;
    // The folder the action cleans, read anew on each call: "Downloads" in the
    // user's home folder, or the temporary folder.
    QString directory() const;

private:
    Value value_;
};

// One file of a This Mac preview, with what identifies it at preview time.
struct RemediationCandidate {
    // The file as something on one file system, compared by value.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    // The content modification time, to the nanosecond.
    struct Modified {
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Modified&) const = default;
    };

    // The chosen file, standardized (no "." or ".." components).
    QUrl url;
    qint64 size = 0;
    Identity identity;
    Modified modified;

    // Checks the chosen file: a regular file, no link, directly inside
    // `directory` (both compared with links resolved). The file is examined
    // through the opened folder without following links. Throws OVError
    // for a file outside the folder or one that is no regular file, and
    // PlatformError when its properties cannot be read.
    static RemediationCandidate make(const QUrl& url, const QString& directory);

    // Moves the file to the Trash after checking once more that it is still
    // the previewed file in `directory`. Never deletes: a move the Trash
    // refuses is thrown as the file system's error. Throws like make(), and
    // OVError when the file changed or the move cannot be confirmed.
    void moveToTrash(const QString& directory) const;

    // The last component of the URL's path.
    QString name() const;

    bool operator==(const RemediationCandidate&) const = default;
};

} // namespace ov
