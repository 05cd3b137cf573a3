#pragma once

#include <QString>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

// What a walk reads of one item. The item itself, never what a link points to.
struct FileProperties {
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    std::optional<qint64> allocatedSize; // bytes allocated on disk
};

struct WalkItem {
    QString path;
    std::optional<FileProperties> properties; // absent when they could not be read
};

// One recursive walk below a folder, depth first, in directory order. Symbolic
// links are reported and never entered.
class DirectoryWalk {
public:
    virtual ~DirectoryWalk() = default;
    // The next item below the root; nullopt at the end.
    virtual std::optional<WalkItem> next() = 0;
    // Leaves out the descendants of the item `next()` returned last.
    virtual void skipDescendants() = 0;
};

// The file layer of the storage readers. Production code uses
// FileTree::system(); tests hand in a fake (for example to make permission
// failures happen where the tests run as root).
class FileTree {
public:
    virtual ~FileTree() = default;

    // Whether the path is a directory, following a final symbolic link;
    // nullopt when that cannot be read.
    virtual std::optional<bool> isDirectory(const QString& path) const = 0;
    // Starts a walk below `root`; nullptr when it cannot be started.
    // `onError` is called once for every failure to read a folder during the
    // walk, which then goes on.
    virtual std::unique_ptr<DirectoryWalk> walk(const QString& root, std::function<void()> onError) const = 0;

    static const FileTree& system();
};

} // namespace ov
