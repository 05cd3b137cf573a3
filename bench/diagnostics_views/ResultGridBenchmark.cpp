// Building and first paint of the result grid with 10,000 rows of 8 columns,
// beside a plain QTableView over the same data.
#include "diagnostics/views/DiagnosticResultGrid.h"

#include <QAbstractTableModel>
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

class TableModel : public QAbstractTableModel {
public:
    explicit TableModel(DiagnosticTable table) : table_(std::move(table)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(table_.rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(table_.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const QStringList& cells = table_.rows[index.row()];
        return index.column() < cells.size() ? cells[index.column()] : QStringLiteral("—");
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
            return table_.columns.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    DiagnosticTable table_;
};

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
        auto* view = new QTableView(parent);
        auto* model = new TableModel(table);
        model->setParent(view);
        view->setModel(model);
        return view;
    });
}

BENCHMARK(BM_PlainTableView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
