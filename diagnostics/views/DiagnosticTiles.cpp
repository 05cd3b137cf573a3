/*
 * Builds a group box with one panel per tile, each holding a label, a value and a detail line. The
 * constructor does all the work, and the texts are not updated afterwards. The three labels carry
 * object names, by which labelOf(), valueOf() and detailOf() find them again inside a tile. The
 * wrapping mode changes the column width, the value font and whether a value may grow beyond two
 * lines.
 */
#include "diagnostics/views/DiagnosticTiles.h"

#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace ov {

namespace {

using WorkspaceTheme::TextStyle;

constexpr int tileSpacing = 9;

// A label that always keeps room for `lines` lines and shows at most that many.
void reserveLines(QLabel* label, int lines)
{
    // Uses the font the label has now, so call this after setFont(). With a line spacing of 15,
    // two lines fix the height at 30, and longer text is cut off.
    const int height = QFontMetrics(label->font()).lineSpacing() * lines;
    label->setMinimumHeight(height);
    label->setMaximumHeight(height);
}

} // namespace

DiagnosticTiles::DiagnosticTiles(const QString& title, const QList<DiagnosticTile>& values, bool wrapsValues,
                                 QWidget* parent)
    : QGroupBox(title, parent), values_(values), wrapsValues_(wrapsValues)
{
    grid_ = new AdaptiveGridLayout(wrapsValues ? wrappingMinimumColumn : minimumColumn, tileSpacing, this);
    for (const DiagnosticTile& value : values) {
        auto* tile = new RoundedPanel(WorkspaceTheme::alternate(), 6, this);
        tile->setMinimumHeight(minimumTileHeight);
        auto* stack = new QVBoxLayout(tile);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(5);

        auto* label = new SecondaryLabel(value.label, tile);
        label->setObjectName(QStringLiteral("tileLabel"));
        label->setFont(WorkspaceTheme::systemFont(TextStyle::caption, QFont::DemiBold));
        // The tool tip carries the whole text, of which the label shows two lines at most.
        label->setToolTip(plainToolTip(value.label));
        reserveLines(label, 2);

        auto* shown = new QLabel(value.value, tile);
        shown->setObjectName(QStringLiteral("tileValue"));
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A wrapping value has no height limit and shows in full, so it needs no tool tip. Other
        // values are held to two lines and offer the rest in the tip.
        if (wrapsValues) {
            shown->setFont(monospacedFont(WorkspaceTheme::pointSize(TextStyle::body)));
        } else {
            shown->setFont(WorkspaceTheme::systemFont(TextStyle::title3, QFont::DemiBold));
            shown->setToolTip(plainToolTip(value.value));
            reserveLines(shown, 2);
        }

        // The dash becomes empty text, but the label still reserves its line.
        const QString detailText = value.detail == QStringLiteral("—") ? QString() : value.detail;
        auto* detail = new SecondaryLabel(detailText, tile);
        detail->setObjectName(QStringLiteral("tileDetail"));
        detail->setWordWrap(false);
        detail->setFont(WorkspaceTheme::systemFont(TextStyle::caption));
        detail->setToolTip(plainToolTip(detailText));
        reserveLines(detail, 1);

        stack->addWidget(label);
        stack->addWidget(shown);
        stack->addWidget(detail);
        stack->addStretch(1);
        grid_->addWidget(tile);
        tiles_.append(tile);
    }
}

QLabel* DiagnosticTiles::labelOf(int tile) const
{
    // value() yields null for an index out of range, so the result is null instead of a bad
    // access. The name must match the one set in the constructor.
    return tiles_.value(tile) ? tiles_[tile]->findChild<QLabel*>(QStringLiteral("tileLabel")) : nullptr;
}

QLabel* DiagnosticTiles::valueOf(int tile) const
{
    return tiles_.value(tile) ? tiles_[tile]->findChild<QLabel*>(QStringLiteral("tileValue")) : nullptr;
}

QLabel* DiagnosticTiles::detailOf(int tile) const
{
    return tiles_.value(tile) ? tiles_[tile]->findChild<QLabel*>(QStringLiteral("tileDetail")) : nullptr;
}

} // namespace ov
