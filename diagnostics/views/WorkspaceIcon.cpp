/*
 * Loads the bundle's brand images into a table kept for the whole process and paints either one of
 * them or a tinted symbol. The paintEvent() of the widget and views that paint icons themselves
 * both go through the static paint(), so the two look the same. The choice between image and
 * symbol rests on a lookup in images(), which drawsImage() repeats for callers that only ask.
 */
#include "diagnostics/views/WorkspaceIcon.h"

#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace ov {

WorkspaceIcon::WorkspaceIcon(std::optional<QString> asset, QString symbol, int size, QWidget* parent)
    : QWidget(parent), asset_(std::move(asset)), symbol_(std::move(symbol)), size_(qMax(1, size))
{
    setFixedSize(size_, size_);
    setAttribute(Qt::WA_TranslucentBackground);
    // Decorative: the row or block it stands in carries the text.
    setFocusPolicy(Qt::NoFocus);
}

const QHash<QString, QImage>& WorkspaceIcon::images()
{
    // The first call reads the folder; initialising a function-local static happens once even when
    // threads race for it. Files added to the folder later are not picked up.
    static const QHash<QString, QImage> table = [] {
        QHash<QString, QImage> loaded;
        const QDir brand(Bundle::main().resource(QStringLiteral("Brand")));
        const QFileInfoList files = brand.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // QDir matches name filters without regard to case by default, so "Logo.PNG" gets past
            // the filter and is dropped here.
            if (file.suffix() != u"png")
                continue;
            QImage image(file.absoluteFilePath());
            // Leaving out images that fail to load lets a key in the table stand for a drawable
            // image; such a name falls back to the symbol.
            if (!image.isNull())
                loaded.insert(file.completeBaseName(), image);
        }
        return loaded;
    }();
    return table;
}

bool WorkspaceIcon::drawsImage() const
{
    return asset_ && images().contains(*asset_);
}

QSize WorkspaceIcon::sizeHint() const
{
    return {size_, size_};
}

QRectF WorkspaceIcon::fittedRect(QSizeF imageSize, int size)
{
    if (imageSize.isEmpty())
        return {};
    // A 200 × 100 image in a frame of 26 becomes 26 × 13 at (0, 6.5).
    const QSizeF fitted = imageSize.scaled(QSizeF(size, size), Qt::KeepAspectRatio);
    return {(size - fitted.width()) / 2.0, (size - fitted.height()) / 2.0, fitted.width(), fitted.height()};
}

int WorkspaceIcon::glyphSize(int size)
{
    // Size 26 gives 16.5, rounded to 17; paint() then offsets the glyph by (26 - 17) / 2 = 4.5 on
    // both axes.
    return qMax(1, qRound(size * 0.53 * 1.2));
}

void WorkspaceIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), asset_, symbol_, size_, devicePixelRatioF());
}

void WorkspaceIcon::paint(QPainter& painter, QPointF origin, const std::optional<QString>& asset,
                          const QString& symbol, int size, qreal devicePixelRatio)
{
    // The caller's painter gets its transform and render hints back at restore().
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (asset && images().contains(*asset)) {
        const QImage& image = images().value(*asset);
        painter.drawImage(fittedRect(image.size(), size), image);
    } else {
        const int glyph = glyphSize(size);
        const QPixmap pixmap = WorkspaceSymbol::pixmap(symbol, glyph, WorkspaceTheme::mint(), devicePixelRatio);
        const qreal offset = (size - glyph) / 2.0;
        painter.drawPixmap(QPointF(offset, offset), pixmap);
    }
    painter.restore();
}

} // namespace ov
