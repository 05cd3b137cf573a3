/*
 * Walks a folder tree through the fts library and hands out one item at a time. walk() opens the
 * stream and gives it to an FtsWalk, which closes it on destruction. Each next() reads entries
 * until one is worth returning and reports read failures through the callback on the way. The
 * entry returned last is remembered, so skipDescendants() must be called before the following
 * next(). The root itself is never returned as an item.
 */
#include "platform/FileTree.h"

#include <QFile>

#include <cerrno>

#include <fts.h>
#include <sys/stat.h>

namespace ov {

namespace {

FileProperties propertiesOf(const struct stat& st)
{
    FileProperties p;
    p.isDirectory = S_ISDIR(st.st_mode);
    p.isRegularFile = S_ISREG(st.st_mode);
    p.isSymbolicLink = S_ISLNK(st.st_mode);
    // st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks are
    // 4,096 bytes. A negative count leaves the size absent.
    if (st.st_blocks >= 0)
        p.allocatedSize = qint64(st.st_blocks) * 512;
    return p;
}

class FtsWalk final : public DirectoryWalk {
public:
    FtsWalk(FTS* fts, std::function<void()> onError) : fts_(fts), onError_(std::move(onError)) {}
    ~FtsWalk() override { fts_close(fts_); }

    std::optional<WalkItem> next() override
    {
        // The entry belongs to the stream, which may reuse it on the next read, so it is forgotten
        // first. After the end of the walk skipDescendants() then does nothing.
        last_ = nullptr;
        while (!done_) {
            // fts_read() returns null both at the end and on failure; only errno, cleared
            // beforehand, tells the two apart.
            errno = 0;
            FTSENT* entry = fts_read(fts_);
            if (!entry) {
                // Set in both cases, so later calls return nullopt without reading the finished
                // stream again.
                done_ = true;
                if (errno != 0)
                    fail();
                break;
            }
            switch (entry->fts_info) {
            case FTS_DP:
                continue; // a folder seen again on the way back up
            case FTS_ERR:
                fail();
                continue;
            case FTS_D:
            case FTS_DC:
                if (entry->fts_level == FTS_ROOTLEVEL)
                    continue;
                if (entry->fts_info == FTS_DC)
                    fts_set(fts_, entry, FTS_SKIP); // a loop back to a parent
                return item(entry, propertiesOf(*entry->fts_statp));
            case FTS_DNR:
                fail();
                if (entry->fts_level == FTS_ROOTLEVEL)
                    continue;
                return item(entry, propertiesOf(*entry->fts_statp));
            // The item's properties could not be read. For the root this counts as an error; below
            // it the item is still returned, without properties, and the callback is not called.
            case FTS_NS:
                if (entry->fts_level == FTS_ROOTLEVEL) {
                    fail();
                    continue;
                }
                return item(entry, std::nullopt);
            default: // files, links, devices, sockets
                if (entry->fts_level == FTS_ROOTLEVEL)
                    continue;
                return item(entry, propertiesOf(*entry->fts_statp));
            }
        }
        return std::nullopt;
    }

    void skipDescendants() override
    {
        // This only marks the entry; the next fts_read() acts on the mark and passes over the
        // folder's contents.
        if (last_)
            fts_set(fts_, last_, FTS_SKIP);
    }

private:
    std::optional<WalkItem> item(FTSENT* entry, std::optional<FileProperties> properties)
    {
        last_ = entry;
        // The stream rewrites its path buffer as it moves on, so the path is copied out here.
        return WalkItem{QFile::decodeName(QByteArray(entry->fts_path, qsizetype(entry->fts_pathlen))),
                        std::move(properties)};
    }

    void fail()
    {
        if (onError_)
            onError_();
    }

    FTS* fts_;
    std::function<void()> onError_;
    FTSENT* last_ = nullptr;
    bool done_ = false;
};

class LinuxFileTree final : public FileTree {
public:
    std::optional<bool> isDirectory(const QString& path) const override
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return S_ISDIR(st.st_mode);
    }

    std::unique_ptr<DirectoryWalk> walk(const QString& root, std::function<void()> onError) const override
    {
        // fts_open() takes writable strings in a null-terminated list, hence the named, modifiable
        // copy of the encoded root.
        QByteArray path = QFile::encodeName(root);
        char* paths[] = {path.data(), nullptr};
        errno = 0;
        // Physical walk: links are reported as links and not entered; the
        // root itself may be a link to the folder. No chdir, so walks on
        // several threads do not disturb each other.
        FTS* fts = fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
        if (!fts)
            return nullptr;
        return std::make_unique<FtsWalk>(fts, std::move(onError));
    }
};

} // namespace

const FileTree& FileTree::system()
{
    static const LinuxFileTree tree;
    return tree;
}

} // namespace ov
