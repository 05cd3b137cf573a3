#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QLabel;
class QPushButton;

namespace ov {

class DiagnosticTableDetails;

namespace detail {
class GridSurface;
}

// The one table view of the console. Sizes each column from its heading and
// the text of the first rows, fills the visible width, scrolls sideways when
// the columns are wider, keeps long tables in a bounded scroll area and offers
// the full values of one row at a time.
class DiagnosticResultGrid : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticResultGrid(DiagnosticTable table, QString emptyMessage = defaultEmptyMessage(),
                                  bool previewOnly = false, QWidget* parent = nullptr);
    DiagnosticResultGrid(DiagnosticTable table, bool previewOnly, QWidget* parent = nullptr);
    ~DiagnosticResultGrid() override;

    static QString defaultEmptyMessage();

    const DiagnosticTable& table() const { return table_; }
    // The creator passes a new table; the grid never edits it.
    void setTable(DiagnosticTable table);
    const QString& emptyMessage() const { return emptyMessage_; }
    bool previewOnly() const { return previewOnly_; }

    // Column widths, in points.
    static constexpr int measuredRows = 50;
    static constexpr int measuredCharacters = 96;
    static constexpr int cellWidthCap = 360;
    static QFont cellFont();
    static QFont headingFont();
    // The fixed minimum of a heading, or the character-count rule for others.
    static int headingMinimum(const QString& heading);
    // The widest measured cell of a column plus padding, capped; 0 without cells.
    static int cellWidth(const DiagnosticTable& table, int column);
    // max(heading minimum, capped cell width) per column, before filling.
    static QList<int> naturalWidths(const DiagnosticTable& table);
    // The widths stretched in proportion to fill `viewport` when they are narrower.
    static QList<int> filledWidths(const QList<int>& natural, qreal viewport);
    // Height of the scroll area of a table of 7 rows or more.
    static int boundedHeight(qsizetype rows);

    // View state. The visible width of the scroll area as last measured; 0
    // until the first layout, so the first pass neither stretches nor hints.
    qreal viewport() const { return viewport_; }
    QList<int> columnWidths() const;
    bool showsSidewaysHint() const;
    bool showsDetailsButton() const;
    QAbstractScrollArea* scrollArea() const;
    QPushButton* detailsButton() const { return detailsButton_; }
    // The full-values sheet while it is open.
    DiagnosticTableDetails* detailsSheet() const;
    // The cell under a point of the scroll area's viewport: {row, column};
    // row -1 is the heading row; {-2, -2} when no cell is there.
    QPair<int, int> cellAt(QPoint viewportPoint) const;
    QRect cellRect(int row, int column) const;
    // The text shown in a cell: the column name for row -1, "—" for a missing cell.
    QString cellText(int row, int column) const;

public slots:
    void showDetails();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class detail::GridSurface;
    void viewportChanged();
    void updateHint();
    void applySchemeColors();

    DiagnosticTable table_;
    QString emptyMessage_;
    bool previewOnly_ = false;
    QList<int> naturalWidths_;
    qreal viewport_ = 0;
    QWidget* hintRow_ = nullptr;
    QLabel* hintIcon_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    QWidget* frame_ = nullptr;
    detail::GridSurface* surface_ = nullptr;
    QPointer<DiagnosticTableDetails> details_;
};

} // namespace ov
