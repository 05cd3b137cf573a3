// Start of the console's window to its first paint, beside a bare Qt Widgets
// window of the same size with a splitter and a list of eighteen rows.
#include "app/OrvaneConsole.h"
#include "platform/Task.h"

#include <QApplication>
#include <QListWidget>
#include <QSplitter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

class NoBrowser final : public ov::UrlOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// Shows the window and paints it whole, at once: its first frame.
void firstPaint(QWidget& window)
{
    window.resize(1180, 780);
    window.show();
    window.repaint();
}

// What the event loop does next (the console's launch operation among it)
// and the window's end, outside the measurement; the probe of This Mac that
// the console's launch started is ended too, so that runs do not pile up.
void finish(benchmark::State& state, std::unique_ptr<QWidget> window)
{
    state.PauseTiming();
    QApplication::processEvents();
    window.reset();
    ov::cancelAllTasksAndWait();
    state.ResumeTiming();
}

void BM_BareSplitterWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* splitter = new QSplitter(window.get());
        auto* list = new QListWidget(splitter);
        for (int row = 0; row < 18; ++row)
            list->addItem(QStringLiteral("Page %1").arg(row + 1));
        splitter->addWidget(list);
        splitter->addWidget(new QWidget(splitter));
        layout->addWidget(splitter);
        firstPaint(*window);
        finish(state, std::move(window));
    }
}

void BM_ConsoleWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        ov::LocalWorkspace::Environment environment;
        environment.settingsFile = dir.filePath(QStringLiteral("settings.json"));
        environment.workspace.local.root = dir.filePath(QStringLiteral("tools"));
        const QString history = dir.filePath(QStringLiteral("history"));
        environment.workspace.snapshotStore = [history] { return ov::SnapshotStore(history); };
        environment.console.browser = std::make_shared<NoBrowser>();
        std::unique_ptr<QWidget> window = ov::OrvaneConsole::makeWindow(std::move(environment));
        firstPaint(*window);
        finish(state, std::move(window));
    }
}

BENCHMARK(BM_BareSplitterWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleWindow)->Unit(benchmark::kMillisecond);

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
