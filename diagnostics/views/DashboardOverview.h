#pragma once

#include "diagnostics/views/DashboardSummary.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;

namespace ov {

class AdaptiveGridLayout;
class DiagnosticResultGrid;
class LocalWorkspaceModel;

// One clickable tile of the overview: its title in capitals above its value.
class DashboardTileButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DashboardTileButton(QWidget* parent = nullptr);
    void setTile(const DashboardSummary::Tile& tile);
    const DashboardSummary::Tile& tile() const { return tile_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    DashboardSummary::Tile tile_;
    QLabel* title_;
    QLabel* value_;
};

// The body of the dashboard: the health table of every page and the tiles
// that sum up the target, each opening its page. Redraws on every change of
// the workspace model.
class DashboardOverview : public QWidget {
    Q_OBJECT
public:
    DashboardOverview(LocalWorkspaceModel& model, bool windows, QString targetLabel,
                      std::optional<QList<DiagnosticPage>> pages, std::function<void(DiagnosticPage)> open,
                      const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    static constexpr int minimumTileWidth = 184;

    // What the overview shows now.
    QList<DashboardSummary::Tile> tiles() const;
    DiagnosticTable overview() const;

    QGroupBox* overviewBox() const { return box_; }
    DiagnosticResultGrid* overviewGrid() const { return grid_; }
    const QList<DashboardTileButton*>& tileButtons() const { return buttons_; }
    AdaptiveGridLayout* tileGrid() const { return tileGrid_; }

public slots:
    void refresh();

private:
    LocalWorkspaceModel& model_;
    bool windows_;
    QString targetLabel_;
    std::optional<QList<DiagnosticPage>> pages_;
    std::function<void(DiagnosticPage)> open_;
    const Clock& clock_;
    QGroupBox* box_;
    DiagnosticResultGrid* grid_;
    AdaptiveGridLayout* tileGrid_;
    QList<DashboardTileButton*> buttons_;
};

} // namespace ov
