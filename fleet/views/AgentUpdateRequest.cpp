#include "fleet/views/AgentUpdateRequest.h"

#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/FleetColors.h"
#include "fleet/views/FleetLabels.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ov {

int AgentUpdateRequest::listHeight(qsizetype deviceCount)
{
    return int(std::clamp<qsizetype>(deviceCount * 60, 58, 300));
}

AgentUpdateRequest::AgentUpdateRequest(ConsoleModel& model, QList<FleetDevice> devices, QWidget* parent)
    : QDialog(parent), request_(std::move(devices), model)
{
    setModal(true);
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = plainLabel(request_.title(), this);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    column->addWidget(new SecondaryLabel(QStringLiteral("Windows agents check the signed release feed. Mac users "
                                                        "approve installation in macOS Installer after the support "
                                                        "session ends."),
                                         this));

    selectionRow_ = new QWidget(this);
    auto* selection = new QHBoxLayout(selectionRow_);
    selection->setContentsMargins(0, 0, 0, 0);
    auto* all = new QPushButton(QStringLiteral("Select All"), selectionRow_);
    connect(all, &QPushButton::clicked, this, [this] { request_.selectAll(); });
    selection->addWidget(all);
    auto* none = new QPushButton(QStringLiteral("Clear Selection"), selectionRow_);
    connect(none, &QPushButton::clicked, this, [this] { request_.clearSelection(); });
    selection->addWidget(none);
    selection->addStretch();
    selectedCount_ = new SecondaryLabel(QString(), selectionRow_);
    selectedCount_->setObjectName(QStringLiteral("selectedCount"));
    selectedCount_->setWordWrap(false);
    selection->addWidget(selectedCount_);
    column->addWidget(selectionRow_);

    list_ = new QScrollArea(this);
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMinimumHeight(58);
    list_->setMaximumHeight(300);
    list_->setFixedHeight(listHeight(request_.devices().size()));
    auto* content = new QWidget(list_);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const FleetDevice& device : request_.devices()) {
        auto* block = new QWidget(content);
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        DeviceRow row;
        row.toggle = new QCheckBox(QString(device.name).replace(QLatin1Char('&'), QStringLiteral("&&")), block);
        connect(row.toggle, &QCheckBox::toggled, this,
                [this, id = device.id](bool on) { request_.setSelected(id, on); });
        lines->addWidget(row.toggle);
        row.name = plainLabel(device.name, block);
        row.name->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::body, QFont::DemiBold));
        lines->addWidget(row.name);
        auto* line = new SecondaryLabel(AgentUpdateModel::deviceLine(device), block);
        line->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
        lines->addWidget(line);
        row.queued = plainLabel(QStringLiteral("Update queued"), block);
        setTextColor(row.queued, FleetColors::green());
        lines->addWidget(row.queued);
        row.failure = plainLabel(QString(), block);
        row.failure->setWordWrap(true);
        setTextColor(row.failure, FleetColors::orange());
        lines->addWidget(row.failure);
        rows->addWidget(block);
        rows_.insert(device.id, row);
    }
    rows->addStretch();
    list_->setWidget(content);
    column->addWidget(list_);

    reason_ = new QLineEdit(this);
    reason_->setPlaceholderText(QStringLiteral("Ticket or reason"));
    connect(reason_, &QLineEdit::textChanged, this, [this](const QString& text) { request_.setReason(text); });
    column->addWidget(reason_);

    error_ = plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("updateError"));
    error_->setWordWrap(true);
    setTextColor(error_, FleetColors::orange());
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 6);
    buttons->addWidget(progress_);
    buttons->addStretch();
    cancel_ = new QPushButton(this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    buttons->addWidget(cancel_);
    submit_ = new WorkspacePrimaryButton(QString(), this);
    connect(submit_, &QPushButton::clicked, this, [this] { request_.requestUpdates(); });
    buttons->addWidget(submit_);
    column->addLayout(buttons);

    connect(&request_, &AgentUpdateModel::changed, this, &AgentUpdateRequest::update);
    update();
}

void AgentUpdateRequest::reject()
{
    if (request_.busy())
        return;
    QDialog::reject();
}

void AgentUpdateRequest::closeEvent(QCloseEvent* event)
{
    if (request_.busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void AgentUpdateRequest::update()
{
    const bool busy = request_.busy();
    const bool submitted = request_.submitted();
    selectionRow_->setVisible(request_.devices().size() >= 2 && !submitted);
    selectionRow_->setEnabled(!busy);
    selectedCount_->setText(QStringLiteral("%1 selected").arg(request_.selected().size()));
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        const DeviceRow& row = it.value();
        row.toggle->setVisible(!submitted);
        row.toggle->setEnabled(!busy);
        const bool on = request_.selected().contains(it.key());
        if (row.toggle->isChecked() != on) {
            const QSignalBlocker block(row.toggle);
            row.toggle->setChecked(on);
        }
        row.name->setVisible(submitted);
        row.queued->setVisible(request_.queued().contains(it.key()));
        const auto failure = request_.failures().constFind(it.key());
        row.failure->setVisible(failure != request_.failures().cend());
        if (failure != request_.failures().cend())
            row.failure->setText(*failure);
    }
    reason_->setVisible(!submitted);
    reason_->setEnabled(!busy);
    error_->setVisible(request_.error().has_value());
    error_->setText(request_.error().value_or(QString()));
    progress_->setVisible(busy);
    cancel_->setText(submitted ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    cancel_->setEnabled(!busy);
    submit_->setVisible(!submitted);
    submit_->setText(request_.requestTitle());
    submit_->setEnabled(request_.canRequest());
    if (submitted && !showsResults_) {
        // The form's rows are gone: fit the sheet to the results.
        showsResults_ = true;
        adjustSize();
    }
}

} // namespace ov
