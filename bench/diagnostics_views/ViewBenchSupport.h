#pragma once

// What the view benchmarks share: the cells of a result table behind a plain
// QTableView, the yardstick they measure against, and the benchmark main.
#include "diagnostics/model/DiagnosticResult.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <functional>

namespace ov::bench {

class TableModel : public QAbstractTableModel {
public:
    explicit TableModel(ov::DiagnosticTable table) : table_(std::move(table)) {}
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
    ov::DiagnosticTable table_;
};

inline QTableView* plainTableView(const ov::DiagnosticTable& table, QWidget* parent)
{
    auto* view = new QTableView(parent);
    auto* model = new TableModel(table);
    model->setParent(view);
    view->setModel(model);
    return view;
}

// Runs the benchmarks on the offscreen platform, after `setup`.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setup = {})
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setup)
        setup();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace ov::bench
