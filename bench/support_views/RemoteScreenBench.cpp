// One remote-screen frame: our decode and paint of a 1920 × 1080 JPEG into
// a 960 × 640 surface, beside a bare QImage decode and QPainter::drawImage of
// the same bytes into the same place.

#include "support/model/FrameDecoder.h"
#include "support/views/RemoteScreen.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A screen-like picture: a gradient desktop, windows and lines of text.
const QByteArray& jpegFrame()
{
    // Drawn and compressed once, on the first call; both benchmarks then decode the very same
    // bytes.
    static const QByteArray bytes = [] {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(20, 60, 120));
        gradient.setColorAt(1, QColor(160, 80, 40));
        painter.fillRect(image.rect(), gradient);
        for (int w = 0; w < 6; ++w) {
            // Windows step down and to the right and may run over the edge: the last one starts at
            // 1480, 660 and is clipped by the image.
            const QRect window(80 + w * 280, 60 + w * 120, 900, 560);
            painter.fillRect(window, QColor(245, 245, 245));
            // Taking 530 off the height of 560 leaves a dark strip of 30 pixels as the title bar.
            painter.fillRect(window.adjusted(0, 0, 0, -530), QColor(60, 60, 70));
            painter.setPen(Qt::black);
            for (int line = 0; line < 24; ++line)
                painter.drawText(window.left() + 16, window.top() + 56 + line * 20,
                                 QStringLiteral("Line %1 of the event log: the print spooler stopped unexpectedly.")
                                     .arg(line));
        }
        // Painting is ended before the image is read for saving.
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return jpeg;
    }();
    return bytes;
}

void decodeAndPaintSurface(benchmark::State& state)
{
    const QByteArray& bytes = jpegFrame();
    ov::RemoteScreen::Surface surface;
    surface.resize(960, 640);
    QImage target(960, 640, QImage::Format_ARGB32_Premultiplied);
    ov::RemoteScreen screen;
    screen.revision = 1;
    qint64 revision = 1;
    for (auto _ : state) {
        screen.image = ov::FrameDecoder::decode(bytes);
        // Every frame gets a higher revision than the one before, starting at 2, as a newly
        // arrived frame would.
        screen.revision = ++revision;
        surface.update(screen);
        // The surface is rendered straight into the image and is not shown, so no window or event
        // loop takes part in the timing.
        surface.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(QStringLiteral("%1 bytes").arg(bytes.size()).toStdString());
}

void bareDecodeAndDrawImage(benchmark::State& state)
{
    const QByteArray& bytes = jpegFrame();
    QImage target(960, 640, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage image;
        image.loadFromData(bytes, "JPEG");
        QPainter painter(&target);
        // Scaled to a width of 960, a 1920 × 1080 picture is 540 high. The 100 pixels left of 640
        // are split evenly, which puts the top at 50.
        painter.drawImage(QRectF(0, 50, 960, 540), image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(decodeAndPaintSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDecodeAndDrawImage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This has to be set before the QApplication is constructed, because that is when Qt picks its
    // platform plugin. It lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
