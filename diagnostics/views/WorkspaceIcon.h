#pragma once

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <optional>

namespace ov {

// The icon of the window chrome: a brand image of the bundle when one of that
// name exists, otherwise the system symbol as a mint glyph; always
// `size` × `size`, centred.
class WorkspaceIcon : public QWidget {
    Q_OBJECT
public:
    WorkspaceIcon(std::optional<QString> asset, QString symbol, int size = 26, QWidget* parent = nullptr);

    const std::optional<QString>& asset() const { return asset_; }
    const QString& symbol() const { return symbol_; }
    int iconSize() const { return size_; }
    // Whether the brand image (rather than the symbol) is drawn.
    bool drawsImage() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Every "png" file of the bundle's Brand folder that loads, keyed by its
    // name without the extension. Read once per process.
    static const QHash<QString, QImage>& images();
    // The rectangle a brand image of `imageSize` takes inside the frame:
    // scaled to fit, aspect ratio kept, centred.
    static QRectF fittedRect(QSizeF imageSize, int size);
    // Glyph height of the symbol: the 0.53 point size of the symbol font,
    // about 1.2 em tall.
    static int glyphSize(int size);
    // Draws what the widget draws into the `size` square at `origin`, for
    // views that paint many icons themselves.
    static void paint(QPainter& painter, QPointF origin, const std::optional<QString>& asset, const QString& symbol,
                      int size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> asset_;
    QString symbol_;
    int size_;
};

} // namespace ov
