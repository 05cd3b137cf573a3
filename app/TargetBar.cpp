/*
 * Shows the host's target text in an editable field and the model's management result in a status
 * line below it. Typing, Return and Probe each call TargetOperations first and refresh() second,
 * so the widgets are redrawn from whatever state the operation left behind. The menu entries call
 * the operation only. The field is thus a view of the host's text and not a second copy with its
 * own rules.
 */
#include "app/TargetBar.h"

#include "app/WorkspaceChrome.h"
#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {

// Both references must stay valid for the life of the bar. refresh() runs at the end because it
// uses every widget that shows changing state.
TargetBar::TargetBar(WorkspaceChromeHost& host, TargetOperations& operations, QWidget* parent)
    : QWidget(parent), host_(host), operations_(operations)
{
    setObjectName(QStringLiteral("targetControls"));
    setFixedWidth(barWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(chromeLabel(QStringLiteral("Target device"), this));

    // The field, the options button and Probe share this parent, so refresh() can disable all
    // three with one call while the status line stays unaffected.
    inputRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(inputRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    field_ = new QLineEdit(host_.targetInput(), inputRow_);
    field_->setObjectName(QStringLiteral("targetField"));
    field_->setPlaceholderText(QStringLiteral("Device name, FQDN or IP"));
    field_->setAccessibleName(QStringLiteral("Target device"));
    field_->setToolTip(plainToolTip(
        QStringLiteral("Enter a hostname, IP address, SSH target, or the exact name of a device in Managed Devices.")));
    row->addWidget(field_, 1);

    options_ = new QToolButton(inputRow_);
    options_->setObjectName(QStringLiteral("targetOptions"));
    options_->setAccessibleName(QStringLiteral("Target options"));
    options_->setAutoRaise(true);
    options_->setFixedWidth(24);
    // A click opens the menu at once; the button has no action of its own.
    options_->setPopupMode(QToolButton::InstantPopup);
    options_->setIcon(QIcon(WorkspaceSymbol::pixmap(QStringLiteral("ellipsis.circle"), 16,
                                                    WorkspaceTheme::chromeText(), devicePixelRatioF())));
    // No menu arrow: the symbol alone says there is a menu.
    options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The tool button does not take ownership in setMenu, so the parent given here frees the menu.
    menu_ = new QMenu(options_);
    menu_->addAction(QStringLiteral("This Mac"), this, [this] { operations_.probeThisMac(); });
    menu_->addAction(QStringLiteral("Configure WinRM HTTPS…"), this, [this] { operations_.openWindowsIdentity(false); });
    menu_->addAction(QStringLiteral("Configure SSH…"), this, [this] { operations_.openSSHSheet(); });
    options_->setMenu(menu_);
    row->addWidget(options_);

    probe_ = new WorkspacePrimaryButton(QStringLiteral("Probe"), inputRow_);
    probe_->setObjectName(QStringLiteral("probe"));
    row->addWidget(probe_);
    column->addWidget(inputRow_);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    statusSymbol_ = new QLabel(this);
    statusSymbol_->setObjectName(QStringLiteral("managementSymbol"));
    statusText_ = plainLabel({}, WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption2),
                             WorkspaceTheme::chromeMuted(), this);
    statusText_->setObjectName(QStringLiteral("managementStatus"));
    statusRow->addWidget(statusSymbol_);
    statusRow->addWidget(statusText_, 1);
    column->addLayout(statusRow);

    // textEdited comes only from the technician; the program's own setText does not count.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Must run before refresh(), which overwrites the field with the host's text whenever the
        // two differ. If the host still held the old text at that point, the keystroke would be
        // lost.
        operations_.userEditedTarget(text);
        refresh();
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        operations_.submitTarget();
        refresh();
    });
    connect(probe_, &QPushButton::clicked, this, [this] {
        operations_.submitTarget();
        refresh();
    });
    refresh();
}

void TargetBar::refresh()
{
    const LocalWorkspaceModel& model = host_.model();
    const QString input = host_.targetInput();
    // QLineEdit::setText moves the cursor to the end and clears the undo history, even for equal
    // text. Writing only on a difference lets the technician type in the middle of a name.
    if (field_->text() != input)
        field_->setText(input);
    inputRow_->setEnabled(!model.active());

    // The model may hold no management entry. That case becomes nullopt, which leaves both passed
    // and failed false, as does a state that is neither pass nor fail.
    const auto row = model.detections().constFind(DetectionMethod::management);
    const std::optional<DetectionState> state =
        row == model.detections().cend() ? std::nullopt : std::optional<DetectionState>(row->state);
    const bool passed = state && *state == DetectionState::pass;
    const bool failed = state && *state == DetectionState::fail;
    QString text;
    // A running probe takes precedence over a stored result: with an earlier pass still in the
    // detections, the line reads "Probing device" and not "Management connected". Only a pass
    // distinguishes a local target from a remote one.
    if (model.isProbing())
        text = QStringLiteral("Probing device");
    else if (passed)
        text = model.target().isLocal() ? QStringLiteral("Local collection available")
                                        : QStringLiteral("Management connected");
    else if (failed)
        text = QStringLiteral("Management unavailable");
    else
        text = QStringLiteral("Not probed");
    // Tests the conditions in the same order as the text above, so that symbol and wording agree;
    // a change to one chain needs the same change in the other. The name is kept in a member
    // because it cannot be read back from the pixmap.
    symbolName_ = model.isProbing() ? QStringLiteral("clock")
                  : passed          ? QStringLiteral("checkmark.circle.fill")
                  : failed          ? QStringLiteral("exclamationmark.circle.fill")
                                    : QStringLiteral("circle");
    const QColor color = passed ? WorkspaceTheme::mint() : failed ? chromeOrange() : WorkspaceTheme::chromeMuted();
    statusText_->setText(text);
    setTextColor(statusText_, color);
    // The colour is part of the drawn pixmap, so the symbol is rendered again on each refresh, at
    // the pixel ratio the widget has by then.
    statusSymbol_->setPixmap(WorkspaceSymbol::pixmap(symbolName_, 11, color, devicePixelRatioF()));
}

} // namespace ov
