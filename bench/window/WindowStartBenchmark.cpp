// Start of the console's window to its first paint, beside a bare Qt Widgets
// window of the same size with a splitter and a list of eighteen rows.
#include "app/OrvaneConsole.h"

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

void firstPaint(QWidget& window)
{
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    const QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
}

void BM_BareSplitterWindow(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* splitter = new QSplitter(&window);
        auto* list = new QListWidget(splitter);
        for (int row = 0; row < 18; ++row)
            list->addItem(QStringLiteral("Page %1").arg(row + 1));
        splitter->addWidget(list);
        splitter->addWidget(new QWidget(splitter));
        layout->addWidget(splitter);
        firstPaint(window);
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
        auto window = ov::OrvaneConsole::makeWindow(std::move(environment));
        firstPaint(*window);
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
