/*
 * Checks how symbol names and brand images become pixels. The symbol tests ask WorkspaceSymbol for
 * a 24 pixel pixmap in the mint theme colour and count the matching pixels, since a pixmap of the
 * right size could still be blank. The brand test writes a small bundle into a temporary
 * directory, points Bundle at it, and only then creates WorkspaceIcon widgets, which show either
 * an image from that bundle or a symbol. That order matters because the images are loaded once and
 * shared by the whole process.
 */
#include "ViewTestHost.h"

#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/views/WorkspaceIcon.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Pixels that are (nearly) the given colour and visible.
int pixelsOf(const QImage& image, const QColor& color)
{
    // Each channel may differ by at most 7, which absorbs rounding in blending. The alpha limit
    // leaves out the fainter antialiased edge pixels, so counts come out lower than the visible
    // area of a glyph.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - color.red()) < 8 && qAbs(pixel.green() - color.green()) < 8
                && qAbs(pixel.blue() - color.blue()) < 8)
                ++count;
        }
    }
    return count;
}

// Encodes a solid image, so that a pixel sampled away from the edges keeps its colour after
// scaling. The buffer writes straight into the returned array.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every system symbol the sidebar and the pages name.
QStringList namedSymbols()
{
    QStringList symbols;
    for (DiagnosticPage page : DiagnosticPage::allCases())
        symbols.append(page.icon());
    // Page icons are picked up through allCases(), but these names are listed by hand: a symbol
    // newly used elsewhere is not covered until it is added here.
    symbols << QStringLiteral("rectangle.connected.to.line.below") << QStringLiteral("wrench.and.screwdriver")
            << QStringLiteral("doc.text.magnifyingglass") << QStringLiteral("tray.and.arrow.up")
            << QStringLiteral("calendar.badge.clock") << QStringLiteral("gearshape") << QStringLiteral("display")
            << QStringLiteral("desktopcomputer") << QStringLiteral("laptopcomputer")
            << QStringLiteral("exclamationmark.circle") << QStringLiteral("arrow.left.and.right")
            << QStringLiteral("info.circle") << QStringLiteral("ellipsis.circle")
            << QStringLiteral("checkmark.circle.fill") << QStringLiteral("exclamationmark.circle.fill");
    return symbols;
}

} // namespace

TEST(IconTest, EveryNamedSymbolHasAThemeIcon)
{
    for (const QString& symbol : namedSymbols()) {
        EXPECT_FALSE(WorkspaceSymbol::themeNames(symbol).isEmpty()) << symbol.toStdString();
        EXPECT_FALSE(WorkspaceSymbol::themeIcon(symbol).isNull()) << symbol.toStdString();
        const QImage image = WorkspaceSymbol::pixmap(symbol, 24, WorkspaceTheme::mint()).toImage();
        EXPECT_EQ(image.size(), QSize(24, 24));
        // The bar is low, 10 of 576 pixels, so that thin outline symbols pass while a blank or
        // untinted pixmap fails.
        EXPECT_GT(pixelsOf(image, WorkspaceTheme::mint()), 10) << symbol.toStdString();
    }
}

TEST(IconTest, UnknownSymbolIsDrawnNotBlank)
{
    EXPECT_TRUE(WorkspaceSymbol::themeNames(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(WorkspaceSymbol::themeIcon(QStringLiteral("no.such.symbol")).isNull());
    // With no theme icon to fall back on, pixmap() still has to paint something in the requested
    // colour.
    const QImage image = WorkspaceSymbol::pixmap(QStringLiteral("no.such.symbol"), 24, WorkspaceTheme::mint()).toImage();
    EXPECT_EQ(image.size(), QSize(24, 24));
    EXPECT_GT(pixelsOf(image, WorkspaceTheme::mint()), 20);
}

TEST(IconTest, NonSquareImageFitsWithoutDistortion)
{
    // The longer side fills the square and the rest is split evenly: 26 / 40 = 0.65 gives 26 x 13,
    // leaving 6.5 above and below. The last case shows that small images are scaled up, here from
    // 8 to 24.
    EXPECT_EQ(WorkspaceIcon::fittedRect(QSizeF(40, 20), 26), QRectF(0, 6.5, 26, 13));
    EXPECT_EQ(WorkspaceIcon::fittedRect(QSizeF(10, 30), 30), QRectF(10, 0, 10, 30));
    EXPECT_EQ(WorkspaceIcon::fittedRect(QSizeF(8, 8), 24), QRectF(0, 0, 24, 24));
}

// The brand table is read once per process, so one test covers it whole.
TEST(IconTest, BrandImagesFromTheBundleAndSymbolFallback)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    const QString brand = bundle.path() + QStringLiteral("/Contents/Resources/Brand/");
    test::writeFile(brand + QStringLiteral("storage.png"), png({40, 20}, QColor(0xC0, 0x30, 0x30)));
    test::writeFile(brand + QStringLiteral("broken.png"), QByteArray("not an image"));
    // Holds valid PNG data, so nothing but its file name can keep it out of the table.
    test::writeFile(brand + QStringLiteral("notes.txt"), png({8, 8}, Qt::blue));
    // Has to come before the first WorkspaceIcon, otherwise the table could already be filled from
    // another bundle.
    Bundle::setMainForTesting(bundle.path());

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* image = new WorkspaceIcon(QStringLiteral("storage"), QStringLiteral("internaldrive"), 26);
    // Names a brand image that the bundle does not contain, while the next icon names no image;
    // both must end up drawing their symbol.
    auto* missing = new WorkspaceIcon(QStringLiteral("doctor-logo"), QStringLiteral("display"), 46);
    auto* none = new WorkspaceIcon(std::nullopt, QStringLiteral("calendar.badge.clock"), 24);
    layout->addWidget(image);
    layout->addWidget(missing);
    layout->addWidget(none);
    test::ViewTestHost host(row, {200, 90});

    const auto& images = WorkspaceIcon::images();
    // Keys are file names without the extension. The undecodable PNG gets no entry, so an icon
    // asking for it would not find a null image.
    EXPECT_EQ(images.keys(), QList<QString>{QStringLiteral("storage")});
    EXPECT_TRUE(image->drawsImage());
    EXPECT_FALSE(missing->drawsImage());
    EXPECT_FALSE(none->drawsImage());
    EXPECT_EQ(image->size(), QSize(26, 26));
    EXPECT_EQ(missing->size(), QSize(46, 46));

    // The wide image keeps its aspect: red rows in the middle, clear above and below.
    const QImage drawn = image->grab().toImage();
    // At 26 pixels the image covers rows 6.5 to 19.5, so row 13 lies inside it and row 2 above it.
    // The coordinates hold for a device pixel ratio of 1.
    EXPECT_EQ(drawn.pixelColor(13, 13).red(), 0xC0);
    EXPECT_EQ(drawn.pixelColor(13, 2).alpha(), 0);
    // The symbol glyph is mint.
    EXPECT_GT(pixelsOf(missing->grab().toImage(), WorkspaceTheme::mint()), 20);
    EXPECT_GT(pixelsOf(none->grab().toImage(), WorkspaceTheme::mint()), 10);
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("workspace-icons")));
    // The bundle path is process-wide and the temporary directory is deleted when the test
    // returns, so the path must not stay set. The EXPECT checks above do not return early, so this
    // runs even when they fail.
    Bundle::setMainForTesting(QString());
}
