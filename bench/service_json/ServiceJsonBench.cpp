// Strict typed decoding of a device list of 20,000 devices, the largest list
// a busy operator gets.
//
//   service_json_bench                      run the benchmark
//   service_json_bench --write-list F       write the generated list to F
//   service_json_bench --time F N           decode F N times, print the best time in seconds
//
// compare.py sets the figures beside Python's json.loads, in alternation.

#include "service/FleetDevice.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The recorded devices, again and again, each with an identifier of its own.
QByteArray generatedList()
{
    // An unreadable fixture gives an empty array here, which --write-list turns into exit code 1.
    QFile file(QStringLiteral(ORVANE_FIXTURES "/service/devices.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray recorded = QJsonDocument::fromJson(file.readAll()).array();
    QJsonArray devices;
    for (int i = 0; i < 20'000; ++i) {
        // The modulo walks the recorded devices in a circle: with three of them, index 4 takes the
        // second again. The object is a copy, so the inserts below replace its values without
        // touching the recording.
        QJsonObject device = recorded.at(i % recorded.size()).toObject();
        // The index fills the first group as eight hexadecimal digits, so i = 255 gives
        // 000000FF-8B1D-4C3A-9E7F-1A2B3C4D5E6F and no two devices share an identifier.
        device.insert(QStringLiteral("id"), QStringLiteral("%1-8B1D-4C3A-9E7F-1A2B3C4D5E6F").arg(i, 8, 16, QLatin1Char('0')).toUpper());
        device.insert(QStringLiteral("name"), QStringLiteral("DEVICE-%1").arg(i));
        devices.append(device);
    }
    return QJsonDocument(devices).toJson(QJsonDocument::Compact);
}

const QByteArray& list()
{
    // Built on the first call and kept for the whole process, so callers may hold the reference.
    static const QByteArray bytes = generatedList();
    return bytes;
}

void BM_DecodeDevices(benchmark::State& state)
{
    // Fetched before the loop, so that generating the list is not timed.
    const QByteArray& bytes = list();
    for (auto _ : state) {
        const QList<ov::FleetDevice> devices = ov::json::decodeBytes<QList<ov::FleetDevice>>(bytes);
        benchmark::DoNotOptimize(devices.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeDevices)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state)
{
    // Parsing once outside the loop leaves the typed decoding as the timed work. The rate is still
    // set against the text size, so it can be compared with the other two benchmarks.
    const QJsonValue parsed = ov::json::parse(list());
    for (auto _ : state) {
        const QList<ov::FleetDevice> devices = ov::json::decode<QList<ov::FleetDevice>>(parsed);
        benchmark::DoNotOptimize(devices.size());
    }
    state.SetBytesProcessed(state.iterations() * list().size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    const QByteArray& bytes = list();
    for (auto _ : state)
        benchmark::DoNotOptimize(ov::json::parse(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-list") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        // The emptiness test comes first: opening for writing truncates F, so a failed generation
        // leaves an existing file as it was.
        if (list().isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(list()) != list().size())
            return 1;
        std::printf("bytes %lld\n", static_cast<long long>(list().size()));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--time") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        double best = 1e9;
        // atoi gives 0 for text that is no number; the loop then does not run and the starting
        // value of best is printed.
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const QList<ov::FleetDevice> devices = ov::json::decodeBytes<QList<ov::FleetDevice>>(bytes);
            benchmark::DoNotOptimize(devices.size());
            // The clock is read while devices is still alive, so freeing the list is outside this
            // figure, whereas the benchmark loops above include it.
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%.9f\n", best);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
