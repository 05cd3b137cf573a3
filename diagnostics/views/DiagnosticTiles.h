#pragma once

#include "diagnostics/views/DiagnosticTile.h"

#include <QGroupBox>
#include <QList>

class QLabel;

namespace ov {

class AdaptiveGridLayout;

// A titled group of readout tiles in an adaptive grid: label, value and
// detail per tile, every text plain. Long values (paths) take wider tiles and
// wrap in a fixed-pitch font.
class DiagnosticTiles : public QGroupBox {
    Q_OBJECT
public:
    DiagnosticTiles(const QString& title, const QList<DiagnosticTile>& values, bool wrapsValues,
                    QWidget* parent = nullptr);
    explicit DiagnosticTiles(const DiagnosticTileGroup& group, QWidget* parent = nullptr)
        : DiagnosticTiles(group.title, group.values, group.wrapsValues, parent)
    {
    }

    static constexpr int minimumColumn = 145;
    static constexpr int wrappingMinimumColumn = 205;
    static constexpr int minimumTileHeight = 65;

    const QList<DiagnosticTile>& values() const { return values_; }
    bool wrapsValues() const { return wrapsValues_; }
    AdaptiveGridLayout* grid() const { return grid_; }
    // The tile widgets, in order, and their three labels.
    const QList<QWidget*>& tiles() const { return tiles_; }
    QLabel* labelOf(int tile) const;
    QLabel* valueOf(int tile) const;
    QLabel* detailOf(int tile) const;

private:
    QList<DiagnosticTile> values_;
    bool wrapsValues_;
    AdaptiveGridLayout* grid_;
    QList<QWidget*> tiles_;
};

} // namespace ov
