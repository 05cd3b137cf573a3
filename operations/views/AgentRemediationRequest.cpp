/*
 * Builds the sheet for requesting one remediation action and keeps its widgets in step with a
 * model. User input goes to the model's setters; the model's changed signal runs refresh, which
 * writes the state back to the widgets and opens or closes the confirmation. The request button
 * only raises the confirm flag, and the request itself starts from the confirmation's own button.
 * The model gets no parent here and is released in the destructor, so it is held by a QPointer
 * that is tested before use.
 */
#include "operations/views/AgentRemediationRequest.h"

#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "operations/views/RemediationLabels.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

AgentRemediationRequest::AgentRemediationRequest(ConsoleModel* console, FleetDevice device,
                                                 QList<WindowsRemediationAction> actions,
                                                 AgentRemediationRequestModel::Record record, QWidget* parent,
                                                 const Clock& clock)
    : QDialog(parent),
      model_(new AgentRemediationRequestModel(console, std::move(device), std::move(actions), std::move(record), clock))
{
    setObjectName(QStringLiteral("agentRemediationRequest"));
    setWindowTitle(QStringLiteral("Windows Agent Remediation"));
    setModal(true);
    setFixedWidth(480);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(12);
    // Ties the dialog to the layout's size hint, so its height follows the rows that refresh shows
    // and hides.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("Windows Agent Remediation"), this);
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    stack->addWidget(title);
    auto* deviceLine = new SecondaryLabel(model_->device().name + QStringLiteral(" · ") + model_->device().clientName, this);
    deviceLine->setObjectName(QStringLiteral("deviceLine"));
    stack->addWidget(deviceLine);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = new QLabel(QStringLiteral("Action"), this);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("actionPicker"));
    // Filled before the signal is connected, because the first item added becomes current at once
    // and would otherwise be sent to the model as a choice. The refresh at the end of the
    // constructor then shows the model's own selection. The id goes along as item data, which
    // refresh uses to find the row.
    for (const WindowsRemediationAction& action : model_->actions())
        picker_->addItem(action.name, action.id);
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_, 1);
    stack->addLayout(pickerRow);
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means that no item is current, so there is no id to pass on.
        if (model_ && index >= 0)
            model_->setSelected(picker_->itemData(index).toString());
    });

    description_ = remediationSelectableLabel(this);
    description_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    stack->addWidget(description_);
    risk_ = new SecondaryLabel(QString(), this);
    risk_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    stack->addWidget(risk_);

    reasonBlock_ = new QWidget(this);
    auto* reasonStack = new QVBoxLayout(reasonBlock_);
    reasonStack->setContentsMargins(0, 0, 0, 0);
    reasonStack->setSpacing(12);
    reason_ = new QLineEdit(reasonBlock_);
    reason_->setObjectName(QStringLiteral("reasonField"));
    reason_->setPlaceholderText(QStringLiteral("Ticket or reason"));
    reasonStack->addWidget(reason_);
    auto* note = new SecondaryLabel(
        QStringLiteral("Someone at the Windows PC must approve the action and authorize Windows elevation."), reasonBlock_);
    note->setWordWrap(true);
    note->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    reasonStack->addWidget(note);
    stack->addWidget(reasonBlock_);
    // textEdited reports only the user's edits, not setText, so the text that refresh writes does
    // not come back to the model.
    connect(reason_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (model_)
            model_->setReason(text);
    });

    status_ = remediationSelectableLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    stack->addWidget(status_);
    issue_ = remediationSelectableLabel(this);
    issue_->setObjectName(QStringLiteral("issueLine"));
    setRemediationOrange(issue_);
    stack->addWidget(issue_);

    auto* buttons = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    // An empty range makes the bar a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 8);
    buttons->addWidget(progress_);
    buttons->addStretch(1);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    // Push buttons in a dialog are auto-default, so Return in the reason field could otherwise
    // press one of them.
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(closeButton_);
    requestButton_ = new WorkspacePrimaryButton(QStringLiteral("Request Action…"), this);
    requestButton_->setObjectName(QStringLiteral("requestButton"));
    requestButton_->setAutoDefault(false);
    connect(requestButton_, &QPushButton::clicked, this, [this] {
        if (model_ && model_->canRequest())
            model_->setConfirm(true);
    });
    buttons->addWidget(requestButton_);
    stack->addLayout(buttons);

    connect(model_, &AgentRemediationRequestModel::changed, this, &AgentRemediationRequest::refresh);
    refresh();
}

AgentRemediationRequest::~AgentRemediationRequest()
{
    // The request goes on without the sheet.
    if (model_)
        model_->release();
}

void AgentRemediationRequest::refresh()
{
    if (!model_)
        return;
    // While the model works, the reason stays visible but disabled. Once submitted, the reason and
    // the request button are hidden, and the picker stays locked.
    const bool locked = model_->working() || model_->submitted();
    // An id that is not in the picker gives -1, which leaves the picker without a current item.
    const int index = picker_->findData(model_->selected());
    if (index != picker_->currentIndex()) {
        // Without the blocker, this change would call setSelected on the model in the middle of
        // showing its state.
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(index);
    }
    picker_->setEnabled(!locked);

    const std::optional<WindowsRemediationAction> action = model_->selectedAction();
    description_->setVisible(action.has_value());
    risk_->setVisible(action.has_value());
    if (action) {
        description_->setText(action->description);
        risk_->setText(QStringLiteral("Risk: ") + action->risk + QStringLiteral(" · Reboot: ") + action->reboot);
    }

    reasonBlock_->setVisible(!model_->submitted());
    reason_->setEnabled(!model_->working());
    // Writing the same text again would move the cursor to the end, which would disturb an edit in
    // the middle of the reason.
    if (reason_->text() != model_->reason())
        reason_->setText(model_->reason());

    status_->setText(model_->status());
    status_->setVisible(!model_->status().isEmpty());
    issue_->setText(model_->issue().value_or(QString()));
    issue_->setVisible(model_->issue().has_value());
    progress_->setVisible(model_->working());
    requestButton_->setVisible(!model_->submitted());
    requestButton_->setEnabled(model_->canRequest());

    // refresh can run many times while the flag is set, so confirmation_ keeps a second dialog
    // from opening. When the flag is cleared from elsewhere, the open dialog is closed.
    if (model_->confirm() && !confirmation_)
        showConfirmation();
    else if (!model_->confirm() && confirmation_)
        confirmation_->close();
}

void AgentRemediationRequest::showConfirmation()
{
    auto* dialog = new QMessageBox(this);
    // The dialog is deleted once it closes, which also clears the QPointer confirmation_, so that
    // a later refresh can open a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("confirmAgentRequest"));
    // Otherwise Qt would guess the format, and a title that looks like markup would be rendered as
    // such.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowTitle(model_->confirmationTitle());
    dialog->setText(model_->confirmationTitle());
    QPushButton* requestButton = dialog->addButton(QStringLiteral("Request Action"), QMessageBox::AcceptRole);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both lead to Cancel, so a stray key press does not send a request.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, requestButton](QAbstractButton* button) {
        if (!model_)
            return;
        if (button == requestButton)
            model_->requestSelected();
        else
            model_->setConfirm(false);
    });
    // Also covers a close without a button press, which would otherwise leave the flag set and
    // make the next refresh open the dialog again. After a button press it just clears the flag
    // once more.
    connect(dialog, &QDialog::finished, this, [this] {
        if (model_)
            model_->setConfirm(false);
    });
    // Stored before open, so that a refresh from then on finds the dialog.
    confirmation_ = dialog;
    dialog->open();
}

} // namespace ov
