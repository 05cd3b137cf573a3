#pragma once

#include "diagnostics/model/LocalSnapshot.h"
#include "diagnostics/model/SnapshotChange.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTreeWidget;

namespace ov {

// One saved snapshot in full: every reading in its stored order, each block
// with its issue, fields, table and output, all selectable. 680 × 490.
class SnapshotHistorySheet : public QDialog {
    Q_OBJECT
public:
    explicit SnapshotHistorySheet(LocalSnapshot snapshot, QWidget* parent = nullptr);

    static constexpr QSize sheetSize{680, 490};

    const LocalSnapshot& snapshot() const { return snapshot_; }
    // The host and the collection time joined by " · ".
    static QString subtitle(const LocalSnapshot& snapshot, const QLocale& locale);
    QPushButton* closeButton() const { return close_; }

private:
    LocalSnapshot snapshot_;
    QPushButton* close_ = nullptr;
};

// The differences of a comparison, one collapsed row per change that opens
// to its "Older" and "Newer" values; or the note that nothing differs.
// 720 × 480.
class SnapshotComparisonSheet : public QDialog {
    Q_OBJECT
public:
    explicit SnapshotComparisonSheet(QList<SnapshotChange> changes, QWidget* parent = nullptr);

    static constexpr QSize sheetSize{720, 480};
    static QString noChangesText() { return QStringLiteral("No changes were found in the selected sections."); }
    // The label of a change's row: page title, block and field joined by " · ".
    static QString rowLabel(const SnapshotChange& change);

    const QList<SnapshotChange>& changes() const { return changes_; }
    // The list of changes; none when there are no changes.
    QTreeWidget* list() const { return list_; }
    QPushButton* closeButton() const { return close_; }

private:
    QList<SnapshotChange> changes_;
    QTreeWidget* list_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace ov
