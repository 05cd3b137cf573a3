#pragma once

// Stand-ins for the platform layer, so tests can give figures the real
// machine never shows: ticks that do not advance, free memory above total,
// a volume without capacity, a folder the test user cannot read.

#include "platform/Clock.h"
#include "platform/FileTree.h"
#include "platform/HostStatistics.h"
#include "platform/MountTable.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ov::test {

class FakeHostStatistics final : public HostStatistics {
public:
    double uptime = 93'784.5;
    quint64 physical = 17'179'869'184;
    std::optional<quint64> reclaimable = 4'294'967'296;
    // Each call takes the next reading; the last one repeats.
    QList<std::optional<ProcessorTicks>> ticks{ProcessorTicks{100, 0, 50, 850}};
    int processors = 8;
    QString version = QStringLiteral("Version 14.2 (Build 23C64)");
    std::optional<QString> serial;

    double secondsSinceBoot() const override { return uptime; }
    quint64 physicalMemory() const override { return physical; }
    std::optional<quint64> reclaimableMemory() const override { return reclaimable; }
    std::optional<ProcessorTicks> processorTicks() const override
    {
        const qsizetype at = std::min(tickCalls_++, ticks.size() - 1);
        return ticks.value(at);
    }
    int processorCount() const override { return processors; }
    QString operatingSystemVersion() const override { return version; }
    std::optional<QString> platformSerialNumber() const override { return serial; }

private:
    mutable qsizetype tickCalls_ = 0;
};

class FakeMountTable final : public MountTable {
public:
    QList<MountEntry> entries;
    VolumeCapacity root{500'000'000'000, 123'000'000'000};

    QList<MountEntry> mountedFileSystems() const override { return entries; }
    VolumeCapacity capacity(const QString& path) const override
    {
        return path == QLatin1String("/") ? root : VolumeCapacity{};
    }
};

// A scripted folder tree. Items come out in list order; skipDescendants()
// drops the following items below the last one returned.
class FakeFileTree final : public FileTree {
public:
    struct Item {
        QString path;
        std::optional<FileProperties> properties;
        bool folderErrorFirst = false; // the walk reports a folder it could not read before this item
    };

    std::optional<bool> directory = true;
    bool refuseWalk = false;
    QList<Item> items;
    // Moved forward by `step` as each item is handed out.
    ManualClock* clock = nullptr;
    Clock::Duration step{};
    mutable int calls = 0;

    static FileProperties file(qint64 size) { return {false, true, false, size}; }
    static FileProperties folder() { return {true, false, false, 4096}; }
    static FileProperties link() { return {false, false, true, 0}; }

    std::optional<bool> isDirectory(const QString&) const override
    {
        ++calls;
        return directory;
    }

    std::unique_ptr<DirectoryWalk> walk(const QString&, std::function<void()> onError) const override
    {
        ++calls;
        if (refuseWalk)
            return nullptr;
        return std::make_unique<Walk>(*this, std::move(onError));
    }

private:
    class Walk final : public DirectoryWalk {
    public:
        Walk(const FakeFileTree& tree, std::function<void()> onError) : tree_(tree), onError_(std::move(onError)) {}

        std::optional<WalkItem> next() override
        {
            while (index_ < tree_.items.size()) {
                const Item& item = tree_.items.at(index_++);
                if (!skipBelow_.isEmpty() && item.path.startsWith(skipBelow_))
                    continue;
                skipBelow_.clear();
                if (item.folderErrorFirst && onError_)
                    onError_();
                if (tree_.clock)
                    tree_.clock->advance(tree_.step);
                last_ = item.path;
                return WalkItem{item.path, item.properties};
            }
            return std::nullopt;
        }

        void skipDescendants() override { skipBelow_ = last_ + QLatin1Char('/'); }

    private:
        const FakeFileTree& tree_;
        std::function<void()> onError_;
        qsizetype index_ = 0;
        QString last_;
        QString skipBelow_;
    };
};

} // namespace ov::test
