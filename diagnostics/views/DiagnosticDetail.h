#pragma once

#include "collect/mac/ScanOptions.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticPreview.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "platform/Clock.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ov {

class DashboardOverview;
class DiagnosticCard;
class LocalWorkspaceModel;
class WorkspacePrimaryButton;

// The view of one diagnostic page of the current target: a header with the
// target, the status, the title and the page's actions, the collection
// failure, the dashboard overview on the dashboard, and the page's results
// (or the placeholders of what a scan will bring), narrowed by the filter.
// It holds no results of its own and redraws on every change of the model.
class DiagnosticDetail : public QScrollArea {
    Q_OBJECT
public:
    using Run = std::function<void(const QSet<DiagnosticPage>&)>;
    using Open = std::function<void(DiagnosticPage)>;
    using OpenManaged = std::function<void()>;

    DiagnosticDetail(DiagnosticPage page, LocalWorkspaceModel& model, DiagnosticPreview layout, QString targetLabel,
                     ScanOptions options, std::optional<QList<DiagnosticPage>> dashboardPages, Run run, Open open,
                     OpenManaged openManaged, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~DiagnosticDetail() override;

    DiagnosticPage page() const { return page_; }
    DiagnosticPreview layout() const { return layout_; }
    bool windows() const { return layout_ == DiagnosticPreview::windows; }
    // Shows another page: the filter and the service picker start anew.
    void setPage(DiagnosticPage page);

    // View state.
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    const QString& serviceState() const { return serviceState_; }
    void setServiceState(const QString& state);

    // The page has no reading yet.
    bool pending() const;
    std::optional<DiagnosticBlock> filtered(const DiagnosticBlock& block) const;
    // What the results show now: the filtered reading or the placeholders.
    QList<DiagnosticBlock> shownBlocks() const;
    // Widgets of the result layout.
    DiagnosticCard* card(const DiagnosticBlock& block) const;
    QWidget* pairedCards(const QList<DiagnosticBlock>& blocks, int minimum = pairedMinimum) const;
    QWidget* resultLayout(const QList<DiagnosticBlock>& blocks);

    static constexpr int pairedMinimum = 310;
    static constexpr int margin = 21;
    static constexpr int spacing = 17;
    static constexpr int filterWidth = 168;

    // The parts on show, for the window and for tests.
    QLabel* targetName() const { return target_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLineEdit* filterField() const { return filter_; }
    WorkspacePrimaryButton* actionButton() const { return action_; }
    QPushButton* managedButton() const { return managed_; }
    QLabel* failureLabel() const { return failure_; }
    DashboardOverview* overview() const { return overview_; }
    QWidget* results() const { return results_; }
    QWidget* progressLine() const { return progress_; }
    QLabel* noMatchLabel() const { return noMatch_; }
    QComboBox* servicePicker() const { return servicePicker_; }

public slots:
    void refresh();

private:
    struct Shown {
        bool pending = true;
        bool collecting = false;
        QList<DiagnosticBlock> source;
        QString search;
        QString serviceState;
        bool operator==(const Shown&) const = default;
    };

    void build();
    QWidget* buildHeader();
    QWidget* servicesGroup(const DiagnosticBlock& block);
    void addCards(QVBoxLayout* into, const QList<DiagnosticBlock>& blocks);
    void addPairs(QVBoxLayout* into, const QList<DiagnosticBlock>& blocks, const QSet<QString>& titles);
    void refreshHeader();
    void refreshResults();
    void targetRevisionChanged();
    QString emptyMessage() const;

    DiagnosticPage page_;
    LocalWorkspaceModel& model_;
    DiagnosticPreview layout_;
    QString targetLabel_;
    ScanOptions options_;
    std::optional<QList<DiagnosticPage>> dashboardPages_;
    Run run_;
    Open open_;
    OpenManaged openManaged_;
    const Clock& clock_;

    QString search_;
    QString serviceState_;
    QUuid revision_;
    std::optional<Shown> shown_;

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* targetIcon_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* filter_ = nullptr;
    WorkspacePrimaryButton* action_ = nullptr;
    QPushButton* managed_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failureIcon_ = nullptr;
    QLabel* failure_ = nullptr;
    DashboardOverview* overview_ = nullptr;
    QPointer<QWidget> results_;
    QWidget* progress_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QComboBox* servicePicker_ = nullptr;
};

} // namespace ov
