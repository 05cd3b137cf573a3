// The device table of the Managed Devices page with 20,000 devices: first
// paint and one search keystroke, beside a plain QTableView with a
// QSortFilterProxyModel over the same rows.
#include "fleet/model/DeviceColumns.h"
#include "fleet/model/FleetFilter.h"
#include "fleet/views/AgentVersionDelegate.h"
#include "fleet/views/DeviceTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace ov;

constexpr int deviceCount = 20000;

const QList<FleetDevice>& devices()
{
    static const QList<FleetDevice> list = [] {
        QList<FleetDevice> out;
        out.reserve(deviceCount);
        const QString clients[] = {QStringLiteral("Harbour Dental"), QStringLiteral("Northwind Freight"),
                                   QStringLiteral("Unassigned"), QStringLiteral("Zeta Logistics")};
        for (int i = 0; i < deviceCount; ++i) {
            FleetDevice d{.id = Identifier::random()};
            d.name = QStringLiteral("DEVICE-%1").arg(i, 5, 10, QLatin1Char('0'));
            d.hostname = d.name.toLower() + QStringLiteral(".corp.example");
            d.platform = i % 3 ? QStringLiteral("win32") : QStringLiteral("darwin");
            d.clientName = clients[i % 4];
            d.online = i % 5 != 0;
            d.agentVersion = QStringLiteral("2.14.0");
            d.deviceUser = QStringLiteral("user%1").arg(i);
            d.lastSeen = 1717171000123.0 + i;
            d.health = i % 7 ? QStringLiteral("Healthy") : QStringLiteral("Attention");
            d.alertCount = i % 13;
            d.capabilities = Capabilities{.attendedSupport = true, .unattendedSupport = i % 2 == 0};
            d.telemetry = Telemetry{.uptime = 3600.0 * i, .freeMemory = 4ull << 30, .totalMemory = 16ull << 30};
            d.agentUpdate = FleetAgentUpdate{.latestVersion = QStringLiteral("2.15.1"), .outdated = true,
                                             .supported = true, .state = QStringLiteral("none")};
            out.append(d);
        }
        return out;
    }();
    return list;
}

// The page's table, set up as the page sets it up.
QTableView* deviceTable(QWidget* parent, DeviceTableModel** rows)
{
    auto* table = new QTableView(parent);
    *rows = new DeviceTableModel(table);
    table->setModel(*rows);
    table->setItemDelegateForColumn(int(DeviceColumn::agentVersion), new AgentVersionDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(24);
    for (int c = 0; c < deviceColumnCount; ++c)
        table->horizontalHeader()->resizeSection(c, deviceColumns()[c].idealWidth);
    return table;
}

// The plain counterpart: every cell's text made up front, filtered by the proxy.
QTableView* plainTable(QWidget* parent, QSortFilterProxyModel** proxy)
{
    auto* table = new QTableView(parent);
    auto* source = new QStandardItemModel(deviceCount, deviceColumnCount, table);
    for (int c = 0; c < deviceColumnCount; ++c)
        source->setHeaderData(c, Qt::Horizontal, deviceColumns()[c].title);
    for (int r = 0; r < deviceCount; ++r)
        for (int c = 0; c < deviceColumnCount; ++c)
            source->setItem(r, c, new QStandardItem(cellText(devices()[r], deviceColumns()[c].column)));
    *proxy = new QSortFilterProxyModel(table);
    (*proxy)->setSourceModel(source);
    (*proxy)->setFilterCaseSensitivity(Qt::CaseInsensitive);
    (*proxy)->setFilterKeyColumn(-1);
    table->setModel(*proxy);
    return table;
}

void show(QWidget& host)
{
    host.resize(1180, 720);
    host.show();
    QApplication::processEvents();
    const QPixmap frame = host.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
}

void BM_PageTableFirstPaint(benchmark::State& state)
{
    devices();
    for (auto _ : state) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        DeviceTableModel* rows = nullptr;
        layout->addWidget(deviceTable(&host, &rows));
        rows->setRows(devices(), visibleDeviceIndices(devices(), DeviceFilters()));
        show(host);
    }
}

void BM_PlainProxyFirstPaint(benchmark::State& state)
{
    devices();
    for (auto _ : state) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        QSortFilterProxyModel* proxy = nullptr;
        layout->addWidget(plainTable(&host, &proxy));
        show(host);
    }
}

void BM_PageTableSearchKeystroke(benchmark::State& state)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    DeviceTableModel* rows = nullptr;
    layout->addWidget(deviceTable(&host, &rows));
    DeviceFilters filters;
    rows->setRows(devices(), visibleDeviceIndices(devices(), filters));
    show(host);
    bool flip = false;
    for (auto _ : state) {
        filters.search = (flip = !flip) ? QStringLiteral("device-1") : QStringLiteral("device-12");
        rows->setRows(devices(), visibleDeviceIndices(devices(), filters));
        const QPixmap frame = host.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}

void BM_PlainProxySearchKeystroke(benchmark::State& state)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    QSortFilterProxyModel* proxy = nullptr;
    layout->addWidget(plainTable(&host, &proxy));
    show(host);
    bool flip = false;
    for (auto _ : state) {
        proxy->setFilterFixedString((flip = !flip) ? QStringLiteral("device-1") : QStringLiteral("device-12"));
        const QPixmap frame = host.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}

BENCHMARK(BM_PlainProxyFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTableFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainProxySearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTableSearchKeystroke)->Unit(benchmark::kMillisecond);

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
