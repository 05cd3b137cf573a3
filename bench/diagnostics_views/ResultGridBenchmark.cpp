// Building and first paint of the result grid with 10,000 rows of 8 columns,
// beside a plain QTableView over the same data.
#include "ViewBenchSupport.h"
#include "diagnostics/views/DiagnosticResultGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using ov::DiagnosticTable;

const DiagnosticTable& data()
{
    static const DiagnosticTable table = [] {
        DiagnosticTable t;
        t.columns = {QStringLiteral("Process"), QStringLiteral("PID"),        QStringLiteral("CPU %"),
                     QStringLiteral("Memory %"), QStringLiteral("State"),     QStringLiteral("Path"),
                     QStringLiteral("Started"),  QStringLiteral("Description")};
        for (int r = 0; r < 10000; ++r) {
            t.rows.append({QStringLiteral("process-%1").arg(r), QString::number(1000 + r),
                           QString::number((r * 7) % 100) + QStringLiteral(".5"),
                           QString::number((r * 3) % 100) + QStringLiteral(".1"), QStringLiteral("running"),
                           QStringLiteral("/usr/local/lib/service-%1/bin/worker").arg(r % 97),
                           QStringLiteral("2026-12-26 09:%1").arg(r % 60, 2, 10, QLatin1Char('0')),
                           QStringLiteral("Worker process number %1 of the background service").arg(r)});
        }
        return t;
    }();
    return table;
}


template <typename Build>
void buildAndPaint(benchmark::State& state, Build build)
{
    const DiagnosticTable& table = data();
    for (auto _ : state) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(build(table, &host));
        host.resize(1000, 700);
        host.show();
        QApplication::processEvents();
        const QPixmap frame = host.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
    state.SetItemsProcessed(state.iterations() * table.rows.size());
}

void BM_ResultGrid(benchmark::State& state)
{
    buildAndPaint(state, [](const DiagnosticTable& table, QWidget* parent) -> QWidget* {
        return new ov::DiagnosticResultGrid(table, ov::DiagnosticResultGrid::defaultEmptyMessage(), false, parent);
    });
}

void BM_PlainTableView(benchmark::State& state)
{
    buildAndPaint(state, [](const DiagnosticTable& table, QWidget* parent) -> QWidget* {
        return ov::bench::plainTableView(table, parent);
    });
}

BENCHMARK(BM_PlainTableView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ov::bench::runBenchmarks(argc, argv);
}
