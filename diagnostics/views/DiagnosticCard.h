#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QGroupBox>

class QLabel;
class QScrollArea;

namespace ov {

class DiagnosticResultGrid;

// One result block as a titled card: its notice, its table (or its fields as
// a two-column table) and the raw output of its tool, all as plain text.
class DiagnosticCard : public QGroupBox {
    Q_OBJECT
public:
    DiagnosticCard(DiagnosticBlock block, QString emptyMessage, bool previewOnly, QWidget* parent = nullptr);

    // Highest detail area for one line of output, and for several.
    static constexpr int singleLineDetailHeight = 36;
    static constexpr int detailHeight = 180;

    const DiagnosticBlock& block() const { return block_; }
    // The table the grid shows: the block's own, or its fields as "Property" and "Value".
    static std::optional<DiagnosticTable> shownTable(const DiagnosticBlock& block);

    QLabel* issueLabel() const { return issue_; }
    DiagnosticResultGrid* grid() const { return grid_; }
    QScrollArea* detailArea() const { return detail_; }
    QLabel* detailLabel() const { return detailText_; }
    QLabel* emptyLabel() const { return empty_; }

private:
    DiagnosticBlock block_;
    QLabel* issue_ = nullptr;
    DiagnosticResultGrid* grid_ = nullptr;
    QScrollArea* detail_ = nullptr;
    QLabel* detailText_ = nullptr;
    QLabel* empty_ = nullptr;
};

} // namespace ov
