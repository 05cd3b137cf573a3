#pragma once

#include <QProxyStyle>

class QGroupBox;

namespace ov {

// The card look of every group box: the title in 13-point semibold on a band
// of the alternate colour, a rule, the content padded 11 on the card colour,
// all inside a rounded rectangle (radius 8) with a 1-point border. Everything
// that is not a group box is drawn by the base style.
class WorkspaceCardStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the application's default style (or `base`, which it then owns).
    explicit WorkspaceCardStyle(QStyle* base = nullptr);

    static constexpr int cornerRadius = 8;
    static constexpr int titleHorizontalPadding = 14;
    static constexpr int titleVerticalPadding = 10;
    static constexpr int contentPadding = 11;

    static QFont titleFont();
    // Height of the title band for a title (0 without one); the rule follows it.
    static int titleBandHeight(const QString& title);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace ov
