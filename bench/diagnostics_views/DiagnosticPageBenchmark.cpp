// The largest page the collectors give: the Windows performance page with
// each of its six grids at the reader's 600-row limit. Build and first paint
// of the page beside plain QTableViews of the same cells in a scroll area,
// and the re-layout after one filter keystroke.
#include "ViewBenchSupport.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "collect_windows/Gzip.h"
#include "diagnostics/views/DiagnosticDetail.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace ov {
// Seeds the model's state, as the tests do.
struct WorkspaceModelAccess {
    static WorkspaceState& state(LocalWorkspaceModel& model) { return model.state_; }
};
} // namespace ov

namespace {

using namespace ov;

QByteArray object(const QList<std::pair<QByteArray, QByteArray>>& properties)
{
    QByteArray out = "<Obj><MS>";
    for (const auto& [key, value] : properties)
        out += "<S N=\"" + key + "\">" + value + "</S>";
    return out + "</MS></Obj>";
}

QByteArray list(const QByteArray& name, int rows, const std::function<QByteArray(int)>& item)
{
    QByteArray out = "<Obj N=\"" + name + "\"><LST>";
    for (int i = 0; i < rows; ++i)
        out += item(i);
    return out + "</LST></Obj>";
}

const LocalReading& largest()
{
    static const LocalReading reading = [] {
        constexpr int rows = 650; // beyond the reader's 600
        const auto n = [](int i) { return QByteArray::number(i); };
        QByteArray members;
        members += list("Summary", rows, [&](int i) { return object({{"Property", "Metric " + n(i)}, {"Value", n(i * 7) + " %"}}); });
        members += list("Batteries", rows, [&](int i) {
            return object({{"Battery", "Battery " + n(i)}, {"Status", "Charging"}, {"ChargePercent", n(i % 100)},
                           {"HealthPercent", "91"}, {"CycleCount", n(i)}, {"EstimatedRuntime", "3:10"}});
        });
        members += "<Obj N=\"Power\"><MS>"
                   + list("Plans", rows, [&](int i) { return object({{"Name", "Plan " + n(i)}, {"Active", i ? "False" : "True"}, {"Guid", "381b4222-f694-41f0-9685-ff5bb260df2e"}}); })
                   + "</MS></Obj>";
        members += list("Processes", rows, [&](int i) {
            return object({{"Process", "process-" + n(i) + ".exe"}, {"PID", n(1000 + i)}, {"CPUPercent", n(i % 100)},
                           {"WorkingSet", n(i * 4096)}, {"IOPerSec", n(i % 50)}, {"Threads", n(i % 64)}});
        });
        members += list("Services", rows, [&](int i) {
            return object({{"Service", "svc" + n(i)}, {"DisplayName", "Background service number " + n(i)},
                           {"State", "Stopped"}, {"StartMode", "Auto"}, {"ExitCode", n(i % 3)}});
        });
        members += list("MonitoredServices", rows, [&](int i) {
            return object({{"Pattern", "svc*"}, {"Service", "svc" + n(i)}, {"DisplayName", "Monitored service " + n(i)},
                           {"State", "Running"}, {"StartMode", "Auto"}, {"ExpectedState", "Running"},
                           {"ExpectedStartMode", "Auto"}, {"Status", "OK"}});
        });
        const QByteArray payload = test::gzip(test::clixml(members));
        return LocalReading{DiagnosticPage::performance, QDateTime::currentDateTimeUtc(),
                            WindowsDiagnosticPayload::blocks(payload, DiagnosticPage::performance)};
    }();
    return reading;
}


void paint(QWidget& window)
{
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    const QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
}

std::unique_ptr<LocalWorkspaceModel> seededModel()
{
    auto model = std::make_unique<LocalWorkspaceModel>();
    WorkspaceModelAccess::state(*model).readings.insert(DiagnosticPage::performance, largest());
    return model;
}

DiagnosticDetail* page(LocalWorkspaceModel& model)
{
    return new DiagnosticDetail(DiagnosticPage::performance, model, DiagnosticPreview::windows,
                                QStringLiteral("pc-0417"), ScanOptions{}, std::nullopt, {}, {}, {});
}

void BM_PlainTableViews(benchmark::State& state)
{
    qsizetype rows = 0;
    for (auto _ : state) {
        QScrollArea window;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        rows = 0;
        for (const DiagnosticBlock& block : largest().blocks) {
            if (!block.table)
                continue;
            QTableView* view = ov::bench::plainTableView(*block.table, content);
            view->setMinimumHeight(440);
            column->addWidget(view);
            rows += block.table->rows.size();
        }
        window.setWidget(content);
        window.setWidgetResizable(true);
        paint(window);
    }
    state.counters["rows"] = double(rows);
}

void BM_DiagnosticPage(benchmark::State& state)
{
    const auto model = seededModel();
    for (auto _ : state) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page(*model));
        paint(window);
    }
}

void BM_FilterKeystroke(benchmark::State& state)
{
    const auto model = seededModel();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    DiagnosticDetail* detail = page(*model);
    layout->addWidget(detail);
    paint(window);
    // Alternates "svc" and "svc1", as typing and deleting the last letter does.
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        detail->setSearch(longer ? QStringLiteral("svc1") : QStringLiteral("svc"));
        QApplication::processEvents();
        const QPixmap frame = window.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}

BENCHMARK(BM_PlainTableViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagnosticPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ov::bench::runBenchmarks(argc, argv, [] { QApplication::setStyle(new ov::WorkspaceCardStyle); });
}
