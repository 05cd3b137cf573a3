#include "fleet/views/WorkView.h"

#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/FleetLabels.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

namespace {

SecondaryLabel* note(const QString& text, WorkspaceTheme::TextStyle style, QWidget* parent)
{
    auto* label = new SecondaryLabel(text, parent);
    label->setFont(WorkspaceTheme::systemFont(style));
    return label;
}

} // namespace

WorkView::WorkView(const DeviceWork& work, ConsoleModel& model, WorkModel::MakeSupportWindow makeSupportWindow,
                   QWidget* parent, const Clock& clock)
    : QDialog(parent), work_(work, model, std::move(makeSupportWindow), [this] { accept(); }, clock)
{
    setModal(true);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    title_ = plainLabel(QString(), this);
    title_->setObjectName(QStringLiteral("workTitle"));
    title_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    title_->setWordWrap(true);
    column->addWidget(title_);

    result_ = new QPlainTextEdit(this);
    result_->setObjectName(QStringLiteral("workResult"));
    result_->setReadOnly(true);
    result_->setMinimumHeight(155);
    result_->setFont(monospacedFont(WorkspaceTheme::pointSize(WorkspaceTheme::TextStyle::body)));
    column->addWidget(result_, 1);

    form_ = new QWidget(this);
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(14);
    if (work.support) {
        formColumn->addWidget(note(QStringLiteral("The technician viewer opens in a separate window on this Mac."),
                                   WorkspaceTheme::TextStyle::callout, form_));
        unattended_ = new QCheckBox(QStringLiteral("Use pre-authorised access"), form_);
        connect(unattended_, &QCheckBox::toggled, this, [this](bool on) { work_.setUnattended(on); });
        formColumn->addWidget(unattended_);
        unattendedCaption_ = note(QStringLiteral("This agent does not report pre-authorised access. Check the local "
                                                 "agent setting and refresh Managed Devices."),
                                  WorkspaceTheme::TextStyle::caption, form_);
        formColumn->addWidget(unattendedCaption_);
        explanation_ = note(QString(), WorkspaceTheme::TextStyle::callout, form_);
        formColumn->addWidget(explanation_);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(plainLabel(QStringLiteral("Diagnostic"), form_));
        choice_ = new QComboBox(form_);
        choice_->setAccessibleName(QStringLiteral("Diagnostic"));
        choice_->addItems(work_.choices());
        connect(choice_, &QComboBox::activated, this,
                [this](int index) { work_.setChoice(choice_->itemText(index)); });
        row->addWidget(choice_, 1);
        formColumn->addLayout(row);
    }
    reason_ = new QLineEdit(form_);
    reason_->setPlaceholderText(QStringLiteral("Reason (5–256 characters)"));
    connect(reason_, &QLineEdit::textChanged, this, [this](const QString& text) { work_.setReason(text); });
    formColumn->addWidget(reason_);
    column->addWidget(form_);

    status_ = new SecondaryLabel(QString(), this);
    status_->setObjectName(QStringLiteral("workStatus"));
    column->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    buttons->addWidget(close_);
    if (work.support) {
        viewOnly_ = new QPushButton(this);
        viewOnly_->setAutoDefault(false);
        connect(viewOnly_, &QPushButton::clicked, this, [this] { work_.start(QStringLiteral("view")); });
        buttons->addWidget(viewOnly_);
        control_ = new WorkspacePrimaryButton(QString(), this);
        connect(control_, &QPushButton::clicked, this, [this] { work_.start(QStringLiteral("control")); });
        buttons->addWidget(control_);
    } else {
        run_ = new WorkspacePrimaryButton(QStringLiteral("Run"), this);
        connect(run_, &QPushButton::clicked, this, [this] { work_.start(QStringLiteral("view")); });
        buttons->addWidget(run_);
    }
    column->addLayout(buttons);

    connect(&work_, &WorkModel::changed, this, &WorkView::update);
    update();
}

QSize WorkView::sizeHint() const
{
    return {480, QDialog::sizeHint().height()};
}

void WorkView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    work_.cancel();
}

void WorkView::update()
{
    const DeviceWork& work = work_.work();
    const bool finished = !work_.result().isEmpty();
    const QString device = work.device.name;
    title_->setText((work.support && !finished ? QStringLiteral("Support · ") : QStringLiteral("Diagnostics · "))
                    + device);
    result_->setVisible(finished);
    if (result_->toPlainText() != work_.result())
        result_->setPlainText(work_.result());
    form_->setVisible(!finished);
    status_->setText(work_.status());
    status_->setVisible(!work_.status().isEmpty());
    reason_->setEnabled(!work_.running());
    const bool canStart = work_.canStart();
    if (work.support) {
        const bool on = work_.unattended();
        unattended_->setVisible(work_.showsUnattendedToggle());
        unattended_->setEnabled(work_.canUseUnattended());
        unattendedCaption_->setVisible(work_.showsUnattendedToggle() && !work_.canUseUnattended());
        explanation_->setText(on ? QStringLiteral("Pre-authorised access requires a signed-in, unlocked desktop.")
                                 : QStringLiteral("The person at the device approves view-only or mouse and "
                                                  "keyboard control."));
        viewOnly_->setText(on ? QStringLiteral("Start View Only") : QStringLiteral("Request View Only"));
        control_->setText(on ? QStringLiteral("Start Control") : QStringLiteral("Request Control"));
        viewOnly_->setVisible(!finished);
        control_->setVisible(!finished);
        viewOnly_->setEnabled(canStart);
        control_->setEnabled(canStart);
    } else {
        run_->setVisible(!finished);
        run_->setEnabled(canStart);
        choice_->setEnabled(!work_.running());
    }
}

} // namespace ov
