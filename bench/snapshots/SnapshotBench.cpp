// history() over the largest history the store lists (more files than it
// reads, each at the size limit), and the comparison of two snapshots that
// hold every page.

#include "diagnostics/model/SnapshotChange.h"
#include "diagnostics/model/SnapshotStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using namespace ov;

namespace {

// Every page with `blocks` blocks of `fields` fields and a table of `rows`
// rows; `variant` changes one value in ten.
LocalSnapshot fullSnapshot(int blocks, int fields, int rows, int variant)
{
    QList<LocalReading> readings;
    for (const DiagnosticPage page : DiagnosticPage::allCases()) {
        // The date moves with the variant too, by one second per step.
        LocalReading reading{page, fromReferenceSeconds(780'000'000 + variant), {}};
        for (int b = 0; b < blocks; ++b) {
            DiagnosticBlock block{QStringLiteral("%1 block %2").arg(page.title()).arg(b)};
            // With 25 fields, fields 0, 10 and 20 carry the variant and the rest end in 0. Names
            // do not depend on the variant, so two variants differ in values and not in which
            // fields exist.
            for (int f = 0; f < fields; ++f)
                block.fields.append({QStringLiteral("Property %1").arg(f),
                                     QStringLiteral("value %1 %2").arg(f).arg(f % 10 == 0 ? variant : 0)});
            DiagnosticTable table{{QStringLiteral("Name"), QStringLiteral("Version"), QStringLiteral("Path"),
                                   QStringLiteral("State")},
                                  {}};
            // Row 10 has version 1.10.1 in variant 1 and 1.10.2 in variant 2, while row 11 has
            // 1.11.0 in both. The other three columns are the same in each variant.
            for (int r = 0; r < rows; ++r)
                table.rows.append({QStringLiteral("item-%1").arg(r), QStringLiteral("1.%1.%2").arg(r).arg(r % 10 == 0 ? variant : 0),
                                   QStringLiteral("/Library/Application Support/Item %1").arg(r), QStringLiteral("loaded")});
            block.table = table;
            block.detail = QStringLiteral("tool output for block %1\n").arg(b).repeated(4);
            reading.blocks.append(block);
        }
        readings.append(reading);
    }
    LocalSnapshot snapshot(readings, QStringLiteral("Bench Mac"));
    snapshot.collectedAt = fromReferenceSeconds(780'000'000 + variant);
    return snapshot;
}

// Rows per table that bring one snapshot file close to the size limit.
constexpr int kLargestRows = 4'600;

// A folder of snapshot files that is filled on construction and removed with the object. The
// member initialisers run before the constructor body, so write() can rely on the folder and on
// the file count.
struct LargestHistory {
    QTemporaryDir folder;
    int files = SnapshotStore::historyLimit + 10;
    qint64 bytes = 0;

    LargestHistory() { write(folder.path()); }

    void write(const QString& path)
    {
        // One snapshot serves for all files; just its identifier and date change, which spares
        // building the large content again for each file.
        LocalSnapshot snapshot = fullSnapshot(2, 20, kLargestRows, 0);
        for (int i = 0; i < files; ++i) {
            snapshot.id = QUuid::createUuid();
            // Dates rise by one second per file, so the file written last is the newest and the
            // order by date has no ties.
            snapshot.collectedAt = fromReferenceSeconds(780'000'000 + i);
            QByteArray encoded = json::write(json::encode(snapshot));
            // Stopping here keeps the benchmark from measuring files above the limit, and it
            // ensures that the padding length below is not negative. If the encoding grows,
            // kLargestRows has to come down.
            if (encoded.size() > SnapshotStore::maximumFileSize)
                qFatal("bench snapshot too large: %lld", qlonglong(encoded.size()));
            // Trailing blanks bring the file to exactly the limit.
            encoded.append(QByteArray(SnapshotStore::maximumFileSize - encoded.size(), ' '));
            // The file is named after the identifier, so a second write() into the same folder
            // adds files instead of replacing the earlier ones.
            QFile file(path + u'/' + canonicalUUIDText(snapshot.id) + QStringLiteral(".json"));
            if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size())
                qFatal("cannot write the bench history");
            bytes += encoded.size();
        }
    }
};

void BM_HistoryLargest(benchmark::State& state)
{
    // Static, because the library may call this function more than once; the files are written on
    // the first call and reused after that.
    static LargestHistory history;
    SnapshotStore store(history.folder.path());
    qint64 listed = 0;
    for (auto _ : state) {
        const auto snapshots = store.history();
        listed = snapshots.size();
        benchmark::DoNotOptimize(snapshots.data());
    }
    // A folder that yields fewer snapshots would make the figure look fast, so the run is reported
    // as an error unless exactly the limit was listed.
    if (listed != SnapshotStore::historyLimit)
        state.SkipWithError("the history did not list the newest files");
    state.counters["files"] = double(history.files);
    // The rate counts the files that are listed, historyLimit of them, and not the ten extra ones
    // in the folder.
    state.SetBytesProcessed(state.iterations() * qint64(SnapshotStore::historyLimit) * SnapshotStore::maximumFileSize);
}
// The count is fixed at three because one pass handles many files of the maximum size.
BENCHMARK(BM_HistoryLargest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareEveryPage(benchmark::State& state)
{
    // The first argument is the number of rows per table and the second the blocks per page, so
    // {50, 20} means 20 blocks with 50 rows each.
    const int rows = int(state.range(0));
    // Variants 1 and 2 give the comparison real differences in every tenth field and row; equal
    // variants would leave the values identical.
    const LocalSnapshot older = fullSnapshot(int(state.range(1)), 25, rows, 1);
    const LocalSnapshot newer = fullSnapshot(int(state.range(1)), 25, rows, 2);
    QSet<DiagnosticPage> scope;
    for (const auto page : DiagnosticPage::allCases())
        scope.insert(page);
    qsizetype changes = 0;
    for (auto _ : state) {
        const auto result = compareSnapshots(older, newer, scope);
        changes = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    // Both counters are set after the loop, so encoding the snapshot to learn its size is not part
    // of the timing.
    state.counters["changes"] = double(changes);
    state.counters["fileBytes"] = double(json::write(json::encode(newer)).size());
}
// A typical scan (20 blocks a page, tables of 50 rows), and two snapshots at the size limit.
BENCHMARK(BM_CompareEveryPage)->Args({50, 20})->Args({kLargestRows, 2})->Unit(benchmark::kMillisecond);

} // namespace

// The history folder at the limits for compare.py, and one timed listing of it.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-history") == 0) {
        // Construction has already filled the object's own temporary folder; the call below writes
        // a further set, with fresh identifiers, into the given folder. The printed count is that
        // of one set.
        LargestHistory history;
        history.write(QString::fromLocal8Bit(argv[2]));
        std::printf("files %d\n", history.files);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--history") == 0) {
        // ru_maxrss is a peak that does not fall during the life of the process. It is read before
        // and after, so the reader can tell what the listing added to what start-up had already
        // used.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        const auto snapshots = SnapshotStore(QString::fromLocal8Bit(argv[2])).history();
        // The snapshots are still alive here, so releasing them is not timed, but constructing the
        // store is.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::printf("%lld %.6f %ld %ld\n", static_cast<long long>(snapshots.size()), seconds, before.ru_maxrss,
                    after.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
