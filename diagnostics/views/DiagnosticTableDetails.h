#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ov {

// The full-values sheet of a result grid: one row at a time, every column's
// value in full and selectable. The grid makes a new one each time it opens.
class DiagnosticTableDetails : public QDialog {
    Q_OBJECT
public:
    explicit DiagnosticTableDetails(DiagnosticTable table, QWidget* parent = nullptr);

    const DiagnosticTable& table() const { return table_; }
    int index() const { return index_; }
    void setIndex(int index);

    // Label of the picker item of a row: its number, " · " and its first cell.
    static QString rowLabel(const DiagnosticTable& table, int row);

    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* doneButton() const { return done_; }
    QComboBox* rowPicker() const { return picker_; }
    // The value labels of the row on show, one per column.
    const QList<QLabel*>& valueLabels() const { return values_; }
    const QList<QLabel*>& nameLabels() const { return names_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showRow();
    void applySchemeColors();

    DiagnosticTable table_;
    int index_ = 0;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* done_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* valuesHost_ = nullptr;
    QVBoxLayout* valuesLayout_ = nullptr;
    QList<QLabel*> names_;
    QList<QLabel*> values_;
};

} // namespace ov
