#pragma once

#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/LocalSnapshot.h"
#include "diagnostics/model/SnapshotChange.h"
#include "diagnostics/views/SnapshotSheets.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ov {

class FileSaver;
class LocalWorkspaceModel;
class WorkspacePrimaryButton;

// The Reports & History page: the scope of pages to run, save, compare and
// export; the saved snapshots with their counts; the sheets of one snapshot
// and of a comparison; the export of a snapshot's report. The snapshots and
// readings belong to the model; the page keeps only its view state, which
// starts afresh with each page.
class ReportsWorkspace : public QScrollArea {
    Q_OBJECT
public:
    // Collects the given pages for the current target and saves a snapshot.
    using Run = std::function<void(const QSet<DiagnosticPage>&)>;

    ReportsWorkspace(LocalWorkspaceModel& model, Run run, FileSaver& saver, QWidget* parent = nullptr);
    ReportsWorkspace(LocalWorkspaceModel& model, Run run, QWidget* parent = nullptr);
    ~ReportsWorkspace() override;

    static constexpr int margin = 26;
    static constexpr int spacing = 16;
    static constexpr int maximumWidth = 1100;
    static constexpr int scopeColumnWidth = 170;
    static QString reportFileName() { return QStringLiteral("Orvane Diagnostic Report.html"); }

    // The rows of the "Findings" blocks (their fields when a block has no table).
    static int findingsCount(const LocalSnapshot& snapshot);
    // The blocks that carry an issue.
    static int noticesCount(const LocalSnapshot& snapshot);
    // The texts of a history row's cells, in column order.
    static QStringList rowTexts(const LocalSnapshot& snapshot, const QLocale& locale);

    // View state.
    const QSet<DiagnosticPage>& scope() const { return scope_; }
    void setScope(QSet<DiagnosticPage> scope);
    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(const QSet<QUuid>& selection);
    // The selected snapshots of the history, in history order (newest first).
    QList<LocalSnapshot> selected() const;
    const std::optional<LocalSnapshot>& opened() const { return opened_; }
    const std::optional<QList<SnapshotChange>>& changes() const { return changes_; }
    const std::optional<QString>& exportError() const { return exportError_; }

    // The parts on show, for the window and for tests.
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* presetButton(const QString& title) const;
    QCheckBox* scopeBox(DiagnosticPage page) const { return boxes_.value(page); }
    WorkspacePrimaryButton* runButton() const { return run_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* emptyHistoryLabel() const { return emptyHistory_; }
    QTableWidget* historyTable() const { return table_; }
    QPushButton* viewButton() const { return view_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* exportButton() const { return export_; }
    QLabel* exportErrorLabel() const { return exportErrorLabel_; }
    SnapshotHistorySheet* historySheet() const { return historySheet_; }
    SnapshotComparisonSheet* comparisonSheet() const { return comparisonSheet_; }

public slots:
    void viewSnapshot();
    void compareTwo();
    void exportSelected();
    void refresh();

private:
    void build();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildScope(QWidget* parent);
    QWidget* buildHistory(QWidget* parent);
    void fillTable();
    void tableSelectionChanged();
    void openSheets();
    void writeReport(const QString& path, const QString& report);

    LocalWorkspaceModel& model_;
    Run runPages_;
    FileSaver& saver_;

    QSet<DiagnosticPage> scope_;
    QSet<QUuid> selection_;
    std::optional<LocalSnapshot> opened_;
    std::optional<QList<SnapshotChange>> changes_;
    std::optional<QString> exportError_;
    bool filling_ = false;

    QPushButton* refresh_ = nullptr;
    QList<QPushButton*> presets_;
    QHash<DiagnosticPage, QCheckBox*> boxes_;
    WorkspacePrimaryButton* run_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* emptyHistory_ = nullptr;
    QWidget* historyContent_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* exportErrorLabel_ = nullptr;
    QPointer<SnapshotHistorySheet> historySheet_;
    QPointer<SnapshotComparisonSheet> comparisonSheet_;
};

} // namespace ov
