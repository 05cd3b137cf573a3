/*
 * Builds the controls of a support session once, then keeps them in step with the viewer and the
 * chat. User actions call the viewer, or change the few things kept here, such as the open panel,
 * the read mark and the text to send. Changes come back as signals that lead to refresh(), which
 * runs apply() until a pass triggers no further change. apply() reads the state afresh, shows or
 * hides the parts that fit the platform and session, and hands the screen widget a new
 * RemoteScreen whose callbacks lead back to the viewer.
 */
#include "support/views/SupportSessionView.h"

#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "service/ModuleValues.h"
#include "support/model/SupportFileTransfer.h"
#include "support/model/SupportViewer.h"
#include "support/views/FittingStack.h"
#include "diagnostics/views/ProgressRow.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "support/views/SupportChatView.h"
#include "support/views/SupportColors.h"
#include "support/views/SupportNotesEditor.h"
#include "support/views/SupportTransferSheet.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {

using WorkspaceTheme::TextStyle;

namespace {

// The title is what the picker displays; the value is stored as item data and is what gets
// compared with the viewer's state and passed to it.
struct Option {
    QString title;
    QString value;
};

// The picker finds the current colour by exact string match, so a value that differs even in
// letter case selects nothing.
const QList<Option>& colourOptions()
{
    static const QList<Option> options{
        {QStringLiteral("Red"), QStringLiteral("#EF4444")},     {QStringLiteral("Yellow"), QStringLiteral("#FACC15")},
        {QStringLiteral("Green"), QStringLiteral("#22C55E")},   {QStringLiteral("Blue"), QStringLiteral("#3B82F6")},
        {QStringLiteral("White"), QStringLiteral("#FFFFFF")},
    };
    return options;
}

// Each name serves both as the menu text and as the key value in the message sent, so changing one
// here changes what the device receives.
const QStringList& keyNames()
{
    static const QStringList names{QStringLiteral("Enter"), QStringLiteral("Tab"),  QStringLiteral("Backspace"),
                                   QStringLiteral("Escape"), QStringLiteral("Left"), QStringLiteral("Right"),
                                   QStringLiteral("Up"),    QStringLiteral("Down")};
    return names;
}

// Fixes the format to plain text, so that a device name containing markup is shown as it is
// written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

SecondaryLabel* captionLine(const QString& text, QWidget* parent)
{
    auto* label = new SecondaryLabel(text, parent);
    label->setFont(WorkspaceTheme::systemFont(TextStyle::caption));
    return label;
}

QHBoxLayout* bareRow(QWidget* owner, int spacing)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Puts the options in `picker` when they differ from what it holds, and
// selects `current` (no selection when it is not among them). Emits nothing.
void setOptions(QComboBox* picker, const QList<Option>& options, const QString& current)
{
    // apply() calls this on every refresh. Comparing first keeps unchanged items in place, where
    // clearing them would disturb a list the user has open; the loop stops at the first
    // difference.
    const QSignalBlocker quiet(picker);
    bool same = picker->count() == options.size();
    for (int i = 0; same && i < options.size(); ++i)
        same = picker->itemText(i) == options[i].title && picker->itemData(i).toString() == options[i].value;
    if (!same) {
        picker->clear();
        for (const Option& option : options)
            picker->addItem(option.title, option.value);
    }
    picker->setCurrentIndex(picker->findData(current));
}

// A flag that was not reported counts as false, because an empty optional does not equal true.
bool isTrue(const std::optional<bool>& flag)
{
    return flag == true;
}

bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// isHidden() tells the widget's own setting, whereas isVisible() is also false while a parent is
// hidden. Equal values mean a change is due: hidden but to be shown, or not hidden but to be
// hidden.
void setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

} // namespace

// The viewer and its chat are held by reference and must outlive the view's use of them. The build
// functions run before applyIcons() and refresh(), which touch the widgets they create without
// checking for null.
SupportSessionView::SupportSessionView(FleetDevice device, SupportViewer& viewer, std::function<void()> close,
                                       TransferServices services, QWidget* parent)
    : QWidget(parent), device_(std::move(device)), viewer_(viewer), chat_(viewer.chat()), close_(std::move(close)),
      services_(services)
{
    setObjectName(QStringLiteral("SupportSessionView"));
    // setStyle() does not take ownership, so the view becomes the style's parent. Both group boxes
    // share this one object.
    auto* cardStyle = new WorkspaceCardStyle;
    cardStyle->setParent(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(14);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    buildHeader(header);
    sessionControls_->setStyle(cardStyle);
    root->addWidget(header);

    lockLineBox_ = new QWidget(this);
    buildLockLine(lockLineBox_);
    root->addWidget(lockLineBox_);

    auto* screenRow = new QWidget(this);
    buildScreenRow(screenRow);
    panelBox_->setStyle(cardStyle);
    root->addWidget(screenRow, 1);

    typingBox_ = new QWidget(this);
    buildTypingRows(typingBox_);
    root->addWidget(typingBox_);

    inputError_ = new SecondaryLabel(QString(), this);
    inputError_->setObjectName(QStringLiteral("inputError"));
    root->addWidget(inputError_);
    hostInputError_ = new SecondaryLabel(QString(), this);
    hostInputError_->setObjectName(QStringLiteral("hostInputError"));
    root->addWidget(hostInputError_);

    // Escape ends the session, unless the remote screen takes the key for
    // the device (it claims it while it has focus and control is on).
    endAction_ = new QAction(QStringLiteral("End Support"), this);
    endAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    // With window context the shortcut works wherever the focus is in this window, not just on the
    // view itself.
    endAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(endAction_);
    connect(endAction_, &QAction::triggered, this, [this] {
        if (close_)
            close_();
    });

    connect(&viewer_, &SupportViewer::changed, this, &SupportSessionView::refresh);
    // New messages take their own path, so that the read mark is moved before the refresh counts
    // unread ones.
    connect(&chat_, &SupportChat::messagesChanged, this, &SupportSessionView::messagesChanged);
    connect(&chat_, &SupportChat::statusChanged, this, &SupportSessionView::refresh);
    // Records the newest message already present, so that messagesChanged() does not take it for a
    // new arrival. The read mark is not moved, so unread messages still count.
    if (!chat_.messages().isEmpty())
        lastMessageId_ = chat_.messages().constLast().id;

    applyIcons();
    refresh();
}

// The sheet is a child and would otherwise be deleted by the QWidget destructor, after this
// class's members are gone. Deleting it here lets sheetClosed() still find them if the sheet
// reports that it finished.
SupportSessionView::~SupportSessionView()
{
    // The sheet's own close cancels an upload in flight.
    if (sheet_)
        delete sheet_.data();
}

// --- construction -----------------------------------------------------------

void SupportSessionView::buildHeader(QWidget* header)
{
    // Creates the rows for both platforms regardless of the device; apply() decides which of them
    // show.
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    title_ = plainLabel(QStringLiteral("Remote Support Viewer · ") + device_.name, header);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(WorkspaceTheme::systemFont(TextStyle::title2, QFont::DemiBold));
    // Ignoring the width hint keeps a long device name from forcing the window wider; the label
    // takes what the row has left.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(title_, 1);
    version_ = captionLine(QStringLiteral("v") + appVersion(), header);
    version_->setWordWrap(false);
    titleRow->addWidget(version_);
    endButton_ = new QPushButton(QStringLiteral("End Support"), header);
    endButton_->setAutoDefault(false);
    connect(endButton_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    titleRow->addWidget(endButton_);
    stack->addLayout(titleRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    stateLine_ = new SecondaryLabel(QString(), header);
    stateLine_->setObjectName(QStringLiteral("state"));
    stateLine_->setWordWrap(false);
    stateLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stateLine_->setMinimumWidth(120);
    statusRow->addWidget(stateLine_, 1);
    activeMonitor_ = captionLine(QString(), header);
    activeMonitor_->setWordWrap(false);
    statusRow->addWidget(activeMonitor_);
    chatButton_ = new QPushButton(QStringLiteral("Chat"), header);
    // A click flips the button's check state by itself. applyPanel() then sets it from panel_,
    // which is the value that counts.
    chatButton_->setCheckable(true);
    chatButton_->setAutoDefault(false);
    connect(chatButton_, &QPushButton::clicked, this, &SupportSessionView::toggleChat);
    statusRow->addWidget(chatButton_);
    notesButton_ = new QPushButton(QStringLiteral("Notes"), header);
    notesButton_->setCheckable(true);
    notesButton_->setAutoDefault(false);
    connect(notesButton_, &QPushButton::clicked, this, &SupportSessionView::toggleNotes);
    statusRow->addWidget(notesButton_);
    inputToggle_ = new QCheckBox(QStringLiteral("Send mouse and keyboard"), header);
    // clicked comes from the user and not from setChecked(), so showing the viewer's state in
    // apply() does not send it back as a command.
    connect(inputToggle_, &QCheckBox::clicked, this, [this](bool on) { viewer_.enableInput(on); });
    statusRow->addWidget(inputToggle_);
    stack->addLayout(statusRow);

    // Windows: the session controls, shown whether or not the session is active.
    sessionControls_ = new QGroupBox(QStringLiteral("Session Controls"), header);
    sessionControls_->setObjectName(QStringLiteral("sessionControls"));
    auto* controls = new QVBoxLayout(sessionControls_);
    controls->setSpacing(8);

    displayRow_ = new QWidget(sessionControls_);
    displayRow_->setObjectName(QStringLiteral("displayRow"));
    auto* display = new FittingStack(12, 8, displayRow_);
    display->addWidget(buildMonitorControls(displayRow_));
    display->addStretch();
    display->addWidget(buildQualityRow(displayRow_, qualityPicker_));
    controls->addWidget(displayRow_);

    protocolNote_ = captionLine(QStringLiteral("This session uses support protocol 1. Update the Windows agent for "
                                               "monitor switching, stream quality and full mouse control."),
                                sessionControls_);
    controls->addWidget(protocolNote_);

    auto* buttons = new QHBoxLayout;
    lockButton_ = new QPushButton(sessionControls_);
    lockButton_->setAutoDefault(false);
    lockButton_->setToolTip(plainToolTip(
        QStringLiteral("Input locking requires an attended control session and separate approval at the Windows PC.")));
    connect(lockButton_, &QPushButton::clicked, this, [this] {
        // The same test chooses the caption in apply(), so a click does what the button says. A
        // request still waiting for confirmation counts as locked, which lets a second click
        // withdraw it.
        const bool release = viewer_.blockInputRequested() || (viewer_.host() && isTrue(viewer_.host()->blocked));
        viewer_.setBlockInput(!release);
    });
    buttons->addWidget(lockButton_);
    uploadButton_ = new QPushButton(QStringLiteral("Upload File or Folder…"), sessionControls_);
    uploadButton_->setAutoDefault(false);
    uploadButton_->setToolTip(plainToolTip(QStringLiteral("Upload to a Windows SMB share you can access from this Mac.")));
    connect(uploadButton_, &QPushButton::clicked, this, &SupportSessionView::showUpload);
    buttons->addWidget(uploadButton_);
    buttons->addStretch(1);
    controls->addLayout(buttons);

    uploadNote_ = captionLine(QStringLiteral("File upload requires a Windows hostname or IPv4 address for the SMB share."),
                              sessionControls_);
    controls->addWidget(uploadNote_);
    stack->addWidget(sessionControls_);

    // macOS: the quality picker alone, while the session is active.
    macQualityRow_ = new QWidget(header);
    auto* macRow = bareRow(macQualityRow_, 0);
    macRow->addWidget(buildQualityRow(macQualityRow_, macQualityPicker_));
    macRow->addStretch(1);
    stack->addWidget(macQualityRow_);

    drawingControls_ = new QWidget(header);
    drawingControls_->setObjectName(QStringLiteral("drawingControls"));
    buildDrawingControls(drawingControls_);
    stack->addWidget(drawingControls_);
}

QWidget* SupportSessionView::buildMonitorControls(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = bareRow(box, 7);
    row->addWidget(plainLabel(QStringLiteral("Monitor"), box));
    monitorPicker_ = new QComboBox(box);
    monitorPicker_->setAccessibleName(QStringLiteral("Monitor"));
    monitorPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires on a user's choice, even of the entry already selected. Comparing with the
    // viewer's selection keeps that from sending a needless display change.
    connect(monitorPicker_, &QComboBox::activated, this, [this](int index) {
        const QString value = monitorPicker_->itemData(index).toString();
        if (value != viewer_.monitorSelection())
            viewer_.changeDisplay(QJsonObject{{QStringLiteral("monitor"), value}});
    });
    row->addWidget(monitorPicker_);
    const auto arrow = [&](const QString& name, const QString& tip, int step) {
        auto* button = new QToolButton(box);
        button->setAccessibleName(name);
        button->setToolTip(plainToolTip(tip));
        button->setAutoRaise(false);
        // The step is captured by value because the connection outlives this helper's parameters;
        // -1 goes back and 1 goes forward.
        connect(button, &QToolButton::clicked, this, [this, step] { viewer_.stepMonitor(step); });
        row->addWidget(button);
        return button;
    };
    previousMonitor_ = arrow(QStringLiteral("Previous Monitor"), QStringLiteral("Previous monitor"), -1);
    nextMonitor_ = arrow(QStringLiteral("Next Monitor"), QStringLiteral("Next monitor"), 1);
    showAllMonitors_ = new QPushButton(QStringLiteral("Show All Monitors"), box);
    showAllMonitors_->setAutoDefault(false);
    connect(showAllMonitors_, &QPushButton::clicked, this,
            [this] { viewer_.changeDisplay(QJsonObject{{QStringLiteral("monitor"), QStringLiteral("all")}}); });
    row->addWidget(showAllMonitors_);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// Called once for each platform's row. The picker is returned through the reference, so the caller
// passes the member that apply() will fill later.
QWidget* SupportSessionView::buildQualityRow(QWidget* parent, QComboBox*& picker)
{
    auto* box = new QWidget(parent);
    auto* row = bareRow(box, 7);
    row->addWidget(plainLabel(QStringLiteral("Stream Quality"), box));
    picker = new QComboBox(box);
    picker->setAccessibleName(QStringLiteral("Stream Quality"));
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The slot needs a copy of the pointer: the reference parameter ends with this function, and
    // the two pickers must each read their own items.
    QComboBox* self = picker;
    connect(picker, &QComboBox::activated, this, [this, self](int index) {
        const QString value = self->itemData(index).toString();
        if (value != viewer_.quality())
            viewer_.changeDisplay(QJsonObject{{QStringLiteral("quality"), value}});
    });
    row->addWidget(picker);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

void SupportSessionView::buildDrawingControls(QWidget* parent)
{
    auto* stack = new QVBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);

    auto* options = new QWidget(parent);
    auto* fitting = new FittingStack(12, 6, options);

    auto* draw = new QWidget(options);
    auto* drawRow = bareRow(draw, 7);
    drawRow->addWidget(plainLabel(QStringLiteral("Draw"), draw));
    auto* segments = new QWidget(draw);
    auto* segmentRow = bareRow(segments, 0);
    tools_ = new QButtonGroup(this);
    tools_->setExclusive(true);
    const QList<DrawingTool>& all = allDrawingTools();
    for (int i = 0; i < all.size(); ++i) {
        auto* button = new QToolButton(segments);
        button->setText(ov::title(all[i]));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The button's id is its index in allDrawingTools(). chooseTool() and apply() translate
        // through the same list, so its order must not change while the view exists.
        tools_->addButton(button, i);
        segmentRow->addWidget(button);
    }
    connect(tools_, &QButtonGroup::idClicked, this, &SupportSessionView::chooseTool);
    drawRow->addWidget(segments);
    fitting->addWidget(draw);

    auto* colour = new QWidget(options);
    auto* colourRow = bareRow(colour, 7);
    colourRow->addWidget(plainLabel(QStringLiteral("Colour"), colour));
    colourPicker_ = new QComboBox(colour);
    colourPicker_->setAccessibleName(QStringLiteral("Colour"));
    colourPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(colourPicker_, &QComboBox::activated, this,
            [this](int index) { viewer_.setDrawingColor(colourPicker_->itemData(index).toString()); });
    colourRow->addWidget(colourPicker_);
    fitting->addWidget(colour);

    numberToggle_ = new QCheckBox(QStringLiteral("Number steps"), options);
    connect(numberToggle_, &QCheckBox::clicked, this, [this](bool on) { viewer_.setNumberedDrawings(on); });
    fitting->addWidget(numberToggle_);

    clearDrawings_ = new QPushButton(QStringLiteral("Clear Drawings"), options);
    clearDrawings_->setAutoDefault(false);
    connect(clearDrawings_, &QPushButton::clicked, this, [this] { viewer_.clearDrawings(); });
    fitting->addWidget(clearDrawings_);
    stack->addWidget(options);

    drawingMessage_ = captionLine(QString(), parent);
    drawingMessage_->setObjectName(QStringLiteral("drawingMessage"));
    stack->addWidget(drawingMessage_);
}

void SupportSessionView::buildLockLine(QWidget* parent)
{
    // Stacks four alternatives in one box: locked, waiting, error and hint. applyLockLine() shows
    // at most one and hides the box when none applies.
    auto* stack = new QVBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    lockedLine_ = new QWidget(parent);
    auto* locked = bareRow(lockedLine_, 5);
    lockIcon_ = new QLabel(lockedLine_);
    locked->addWidget(lockIcon_);
    auto* lockedText = new WarningLabel(lockedLine_);
    lockedText->setText(
        QStringLiteral("Remote keyboard and mouse locked. The person at the PC can release them with Ctrl+Alt+Del."));
    locked->addWidget(lockedText, 1);
    stack->addWidget(lockedLine_);

    lockWaiting_ = new ProgressRow(QStringLiteral("Waiting for Windows to confirm the input lock…"), parent);
    lockWaiting_->row()->addStretch(1);
    stack->addWidget(lockWaiting_);

    lockError_ = new WarningLabel(parent);
    stack->addWidget(lockError_);

    lockHint_ = captionLine(QString(), parent);
    stack->addWidget(lockHint_);
}

void SupportSessionView::buildScreenRow(QWidget* parent)
{
    auto* row = bareRow(parent, 12);
    row->setAlignment(Qt::AlignTop);
    parent->setMinimumHeight(135);

    screen_ = new RemoteScreen::Surface(parent);
    screen_->setMinimumHeight(135);
    row->addWidget(screen_, 1);

    panelBox_ = new QGroupBox(parent);
    panelBox_->setObjectName(QStringLiteral("sidePanel"));
    panelBox_->setFixedWidth(panelWidth);
    auto* panel = new QVBoxLayout(panelBox_);
    panelStack_ = new QStackedWidget(panelBox_);
    // The draft is a member of this view, and the chat pane reads and writes it through the
    // pointer.
    chatView_ = new SupportChatView(chat_, &chatDraft_, SupportChatView::defaultEmptyMessage, panelStack_);
    panelStack_->addWidget(chatView_);
    // Both pages exist for the whole life of the view, so switching panels keeps what each one
    // holds.
    notesEditor_ = new SupportNotesEditor(viewer_, panelStack_);
    panelStack_->addWidget(notesEditor_);
    panel->addWidget(panelStack_);
    row->addWidget(panelBox_);
}

void SupportSessionView::buildTypingRows(QWidget* parent)
{
    auto* stack = new QVBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    typingHint_ = captionLine(QStringLiteral("Click the remote screen to direct typing to the device."), parent);
    stack->addWidget(typingHint_);

    typingRow_ = new QWidget(parent);
    auto* row = bareRow(typingRow_, 8);
    textField_ = new QLineEdit(typingRow_);
    textField_->setPlaceholderText(QStringLiteral("Text to send"));
    textField_->setAccessibleName(QStringLiteral("Text to send"));
    // Keeps remoteText_ equal to the field and updates the button right away, since typing here
    // changes nothing in the viewer that would cause a refresh.
    connect(textField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        remoteText_ = text;
        sendText_->setEnabled(sendableText(remoteText_));
    });
    row->addWidget(textField_, 1);
    sendText_ = new QPushButton(QStringLiteral("Send Text"), typingRow_);
    sendText_->setAutoDefault(false);
    connect(sendText_, &QPushButton::clicked, this, &SupportSessionView::sendText);
    row->addWidget(sendText_);
    sendKey_ = new QPushButton(QStringLiteral("Send Key"), typingRow_);
    sendKey_->setAutoDefault(false);
    auto* menu = new QMenu(sendKey_);
    // The key is captured by value, because the loop's reference does not last until the action is
    // triggered.
    for (const QString& key : keyNames())
        menu->addAction(key, this, [this, key] { sendKey(key); });
    sendKey_->setMenu(menu);
    row->addWidget(sendKey_);
    stack->addWidget(typingRow_);
}

// --- derived values ---------------------------------------------------------

bool SupportSessionView::windows() const
{
    return device_.platform == FleetDevice::windowsPlatform;
}

bool SupportSessionView::mac() const
{
    return device_.platform == FleetDevice::macPlatform;
}

QString SupportSessionView::transferHost() const
{
    // A hostname of nothing but spaces falls back to the device name, and " PC-7 " is used as
    // "PC-7".
    if (device_.hostname) {
        const QString trimmed = device_.hostname->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return device_.name;
}

bool SupportSessionView::sendableText(const QString& text)
{
    // Characters below 0x20 are refused, which includes tabs and line breaks; Enter and Tab go
    // through sendKey() instead. The limit counts UTF-16 units, so an emoji outside the basic
    // plane takes two.
    if (text.isEmpty() || text.size() > maxRemoteTextLength)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

int SupportSessionView::unreadMessages() const
{
    // Counts messages from "user" with an id above the read mark, adding each test as 0 or 1. With
    // the mark at 5, a user's messages 4 and 6 and another sender's 7 give 1. This relies on newer
    // messages having higher ids.
    int count = 0;
    for (const SupportChat::Message& message : chat_.messages())
        count += message.sender == u"user" && message.id > lastReadMessageID_;
    return count;
}

QString SupportSessionView::lockTitle() const
{
    // Undoes the doubled ampersand that the button needs, giving the caption as it appears on
    // screen.
    return QString(lockButton_->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QAbstractButton* SupportSessionView::toolButton(int index) const
{
    // Null when no tool has this index.
    return tools_->button(index);
}

QWidget* SupportSessionView::inputLockLine() const
{
    // Asks for each line's own hidden setting, so the answer holds even while the whole view is
    // not on screen. The casts give the list a single element type.
    for (QWidget* line : {lockedLine_, static_cast<QWidget*>(lockWaiting_), static_cast<QWidget*>(lockError_),
                          static_cast<QWidget*>(lockHint_)})
        if (!line->isHidden())
            return line;
    return nullptr;
}

QString SupportSessionView::inputLockText() const
{
    QWidget* line = inputLockLine();
    if (!line)
        return {};
    const QList<QLabel*> labels = line->findChildren<QLabel*>();
    // The error and the hint are labels themselves. The locked and waiting lines are containers,
    // so their first label with text is used; that passes over the lock icon, whose label has a
    // pixmap and no text.
    if (auto* label = qobject_cast<QLabel*>(line))
        return label->text();
    for (QLabel* label : labels)
        if (!label->text().isEmpty())
            return label->text();
    return {};
}

// --- actions ----------------------------------------------------------------

void SupportSessionView::toggleChat()
{
    // A second click on the open panel closes it. As panel_ holds a single value, opening the chat
    // also closes the notes.
    panel_ = panel_ == Panel::chat ? std::nullopt : std::optional<Panel>(Panel::chat);
    // Opening the chat marks everything up to its last message as read, before the refresh, so the
    // same pass already shows no unread count.
    if (panel_ == Panel::chat)
        lastReadMessageID_ = chat_.messages().isEmpty() ? 0 : chat_.messages().constLast().id;
    refresh();
}

void SupportSessionView::toggleNotes()
{
    // Leaves the read mark alone, so messages that arrive while the notes are open count as
    // unread.
    panel_ = panel_ == Panel::notes ? std::nullopt : std::optional<Panel>(Panel::notes);
    refresh();
}

void SupportSessionView::messagesChanged()
{
    const std::optional<qint64> last =
        chat_.messages().isEmpty() ? std::nullopt : std::optional<qint64>(chat_.messages().constLast().id);
    // Only a changed last id moves the read mark, and only while the chat is open. An emptied
    // transcript leaves the mark where it was.
    if (last != lastMessageId_) {
        lastMessageId_ = last;
        if (panel_ == Panel::chat && last)
            lastReadMessageID_ = *last;
    }
    refresh();
}

void SupportSessionView::sendText()
{
    if (!sendableText(remoteText_))
        return;
    // Sent exactly as typed; the viewer stamps the frame now shown.
    viewer_.send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("text"), remoteText_}});
    // clear() does not emit textEdited, so the copy has to be emptied separately; otherwise the
    // old text would still count as sendable.
    remoteText_.clear();
    textField_->clear();
    refresh();
}

void SupportSessionView::sendKey(const QString& key)
{
    viewer_.send(QJsonObject{{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("key"), key}});
}

void SupportSessionView::chooseTool(int index)
{
    // The index comes from the button ids; anything outside the list is ignored instead of being
    // used to read from it.
    const QList<DrawingTool>& all = allDrawingTools();
    if (index < 0 || index >= all.size())
        return;
    // Read before the viewer is changed, so that choosing the same drawing tool again does not
    // release the pointer a second time.
    const DrawingTool before = viewer_.drawingTool();
    viewer_.setDrawingTool(all[index]);
    applyTint();
    // A held pointer must not stay down while the mouse draws.
    if (all[index] != before && all[index] != DrawingTool::pointer)
        viewer_.releasePointer();
}

void SupportSessionView::showUpload()
{
    // Allows one sheet at a time, and only in an active session whose host yields a share address.
    // The button's enabled state follows the last refresh, so the conditions are tested again at
    // the click.
    if (showingUpload_ || !viewer_.sessionActive() || !SupportFileTransfer::shareURL(transferHost()))
        return;
    showingUpload_ = true;
    sheet_ = new SupportTransferSheet(transferHost(), viewer_.sessionActive(), this, services_);
    sheet_->setWindowModality(Qt::WindowModal);
    connect(sheet_, &QDialog::finished, this, &SupportSessionView::sheetClosed);
    // open() returns at once, so showingUpload_ stays set until the finished signal reaches
    // sheetClosed().
    sheet_->open();
}

void SupportSessionView::sheetClosed()
{
    // Runs inside the sheet's own finished signal, so the sheet is deleted later and not under its
    // own call. Clearing the pointer now keeps apply() from passing the session state to a closed
    // sheet.
    showingUpload_ = false;
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
}

// --- showing the session ----------------------------------------------------

void SupportSessionView::refresh()
{
    // Showing the state may change it again (the notes load, a pointer
    // release): apply once more instead of nesting.
    if (refreshing_) {
        // Remembers a request made during a pass. The outer loop picks it up, so several nested
        // requests lead to a single extra pass.
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, not after it, or a request made while apply() runs would be
        // lost.
        refreshAgain_ = false;
        apply();
    } while (refreshAgain_);
    refreshing_ = false;
}

void SupportSessionView::apply()
{
    // Writes the whole state to the widgets without looking at what changed. It may therefore run
    // at any time and any number of times, as long as the setters used do not report back as user
    // actions.
    const SupportViewer& v = viewer_;
    const std::optional<SessionState::Host>& host = v.host();
    const bool active = v.sessionActive();
    const bool changing = v.changingDisplay();

    // Status row.
    stateLine_->setText(v.state());
    stateLine_->setToolTip(plainToolTip(v.state()));
    const std::optional<QString> monitorName = v.currentMonitorName();
    activeMonitor_->setText(monitorName ? QStringLiteral("Active: ") + *monitorName : QString());
    setShown(activeMonitor_, monitorName.has_value());
    setShown(inputToggle_, v.controlRequested());
    inputToggle_->setChecked(v.inputEnabled());
    inputToggle_->setEnabled(!changing);

    // Windows session controls.
    setShown(sessionControls_, windows());
    if (windows()) {
        displayRow_->setEnabled(v.supportsDisplaySettings() && !changing);
        // The first two entries exist without a host report; the host's monitors follow, listed by
        // name and selected by id. If the viewer's selection is in neither group, the picker shows
        // no selection.
        QList<Option> monitors{{QStringLiteral("Primary monitor"), QStringLiteral("primary")},
                               {QStringLiteral("All monitors"), QStringLiteral("all")}};
        if (host)
            for (const SessionState::Host::Monitor& monitor : host->monitors)
                monitors.append({monitor.name, monitor.id});
        setOptions(monitorPicker_, monitors, v.monitorSelection());
        // The arrows need at least two reported monitors; "All monitors" is not counted as one.
        const bool stepping = host && host->monitors.size() >= 2;
        previousMonitor_->setEnabled(stepping);
        nextMonitor_->setEnabled(stepping);
        showAllMonitors_->setEnabled(v.monitorSelection() != u"all");
        applyQuality(qualityPicker_);
        setShown(protocolNote_, active && !v.supportsDisplaySettings());

        // True while a lock is requested or in force. Releasing then needs nothing but that no
        // display change is under way, whereas locking also needs canBlockRemoteInput().
        const bool release = v.blockInputRequested() || (host && isTrue(host->blocked));
        // "&&": a lone ampersand would mark a mnemonic.
        lockButton_->setText(release ? QStringLiteral("Release Remote Keyboard && Mouse")
                                     : QStringLiteral("Lock Remote Keyboard && Mouse"));
        lockButton_->setEnabled(release ? !changing : !changing && v.canBlockRemoteInput());
        // The button and the note share this test: in an active session, a host that gives no
        // share address disables the button and shows the reason.
        const bool shareable = SupportFileTransfer::shareURL(transferHost()).has_value();
        uploadButton_->setEnabled(active && shareable);
        setShown(uploadNote_, active && !shareable);
    }

    setShown(macQualityRow_, mac() && active);
    if (mac() && active) {
        applyQuality(macQualityPicker_);
        macQualityPicker_->setEnabled(v.supportsStreamQuality() && !changing);
    }

    // Drawing controls.
    setShown(drawingControls_, active);
    if (active) {
        // indexOf() gives -1 for a tool that is not in the list; the group has no button with that
        // id, so the null check skips it.
        const int toolIndex = int(allDrawingTools().indexOf(v.drawingTool()));
        if (QAbstractButton* button = tools_->button(toolIndex); button && !button->isChecked()) {
            button->setChecked(true);
            applyTint();
        }
        setOptions(colourPicker_, colourOptions(), v.drawingColor());
        numberToggle_->setChecked(v.numberedDrawings());
        clearDrawings_->setEnabled(!v.drawings().isEmpty() && !v.drawingBusy());
        drawingMessage_->setText(v.drawingMessage().value_or(QString()));
        setShown(drawingMessage_, v.drawingMessage().has_value());
    }

    applyLockLine();

    // The remote screen.
    const bool pointer = v.drawingTool() == DrawingTool::pointer;
    // A complete snapshot is built on each pass, and the screen widget decides whether it needs to
    // redraw. Control is on only with the pointer tool, input switched on and permitted, and no
    // display change under way, so choosing a drawing tool also stops mouse and key input.
    RemoteScreen screen;
    screen.image = v.image();
    screen.revision = v.revision();
    screen.controlEnabled = pointer && v.inputEnabled() && v.canInput() && !changing;
    screen.supportsPointer = v.supportsPointer();
    screen.supportsSecondaryClick = v.supportsSecondaryClick();
    // The callbacks are copied into the screen widget and could be called after the viewer is
    // gone. The guarded pointer turns such calls into nothing.
    QPointer<SupportViewer> target(&viewer_);
    screen.send = [target](QJsonObject message, qint64 revision) {
        if (target)
            target->send(std::move(message), revision);
    };
    screen.release = [target] {
        if (target)
            target->releasePointer();
    };
    screen.tool = v.drawingTool();
    screen.drawingColor = v.drawingColor();
    screen.drawings = v.drawings();
    screen.annotate = [target](QPointF from, QPointF to, qint64 revision) {
        if (target)
            target->draw(from, to, revision);
    };
    // The drawing tool was applied to the viewer before this point, so the frame, its revision and
    // the tool handed over belong to the same pass.
    screen_->update(screen);

    applyPanel();

    // Typing rows.
    const bool typing = pointer && v.inputEnabled() && v.canInput();
    // The boxes go too, so that no empty row takes spacing.
    setShown(typingBox_, typing);
    setShown(typingHint_, typing);
    setShown(typingRow_, typing);
    // A display change or a send in progress only disables the row. It stays visible, so the
    // layout does not jump while the user waits.
    typingRow_->setEnabled(!v.sendingInput() && !changing);
    sendText_->setEnabled(sendableText(remoteText_));

    inputError_->setText(v.inputError().value_or(QString()));
    setShown(inputError_, v.inputError().has_value());
    // The host's error is separate from the viewer's own, and both can show at once. An empty
    // string from the host counts as no error.
    const bool hostError = host && nonEmpty(host->inputError);
    hostInputError_->setText(hostError ? *host->inputError : QString());
    setShown(hostInputError_, hostError);

    // Keeps an open upload sheet informed when the session ends or resumes beneath it.
    if (sheet_)
        sheet_->setSessionActive(active);
}

void SupportSessionView::applyQuality(QComboBox* picker)
{
    // Grayscale is offered outside Windows only when the host reports it or it is already
    // selected; in the latter case leaving it out would make the picker blank. The 16-bit entry is
    // for Windows alone.
    const SupportViewer& v = viewer_;
    QList<Option> options{{QStringLiteral("Normal colour"), QStringLiteral("normal")},
                          {QStringLiteral("Low bandwidth"), QStringLiteral("low")}};
    if (windows() || (v.host() && isTrue(v.host()->grayscale)) || v.quality() == u"grayscale")
        options.append({QStringLiteral("Grayscale"), QStringLiteral("grayscale")});
    if (windows())
        options.append({QStringLiteral("Reduced colour (16-bit)"), QStringLiteral("reduced")});
    setOptions(picker, options, v.quality());
}

void SupportSessionView::applyLockLine()
{
    const SupportViewer& v = viewer_;
    const std::optional<SessionState::Host>& host = v.host();
    enum class Line { none, locked, waiting, error, hint };
    Line line = Line::none;
    QString hint;
    // The first match wins, so the order is the priority: a confirmed lock hides a pending
    // request, and a pending request hides an earlier error. The hints come last and explain why
    // locking is not available. If nothing matches, the line stays at none.
    if (host && isTrue(host->blocked)) {
        line = Line::locked;
    } else if (v.blockInputRequested()) {
        line = Line::waiting;
    } else if (host && nonEmpty(host->blockError)) {
        line = Line::error;
        // Set only in this branch; in the others the label is hidden, so its old text is not seen.
        lockError_->setText(*host->blockError);
    } else if (windows() && v.sessionActive() && v.sessionUnattended()) {
        line = Line::hint;
        hint = QStringLiteral("Input locking is available in attended control sessions with separate approval at the "
                              "Windows PC.");
    } else if (v.supportsDisplaySettings() && !v.controlRequested()) {
        line = Line::hint;
        hint = QStringLiteral("Input locking requires a control session.");
    } else if (v.supportsDisplaySettings() && v.controlRequested() && !(host && isTrue(host->blockAllowed))) {
        line = Line::hint;
        hint = QStringLiteral("Input locking requires separate approval at the Windows PC.");
    }
    lockHint_->setText(hint);
    setShown(lockedLine_, line == Line::locked);
    setShown(lockWaiting_, line == Line::waiting);
    setShown(lockError_, line == Line::error);
    setShown(lockHint_, line == Line::hint);
    // The surrounding box is hidden as well, because an empty one would still take the layout's
    // spacing.
    setShown(lockLineBox_, line != Line::none);
}

void SupportSessionView::applyPanel()
{
    // Counted afresh on each pass: none gives "Chat", three give "Chat (3)".
    const int unread = unreadMessages();
    chatButton_->setText(unread == 0 ? QStringLiteral("Chat")
                                     : QStringLiteral("Chat (") + QString::number(unread) + QStringLiteral(")"));
    chatButton_->setChecked(panel_ == Panel::chat);
    notesButton_->setChecked(panel_ == Panel::notes);
    // Must follow the two setChecked() calls, since the colour of each button is taken from its
    // check state.
    applyTint();
    setShown(panelBox_, panel_.has_value());
    // With no panel open the stack keeps its last page, which does not matter while the box around
    // it is hidden.
    if (panel_ == Panel::chat) {
        panelBox_->setTitle(QStringLiteral("Chat"));
        panelStack_->setCurrentWidget(chatView_);
    } else if (panel_ == Panel::notes) {
        panelBox_->setTitle(QStringLiteral("Private Session Notes"));
        panelStack_->setCurrentWidget(notesEditor_);
    }
    chatView_->setEmptyMessage(chat_.connected() ? QStringLiteral("No messages yet.")
                                                 : QStringLiteral("Chat requires an active protocol 2 session."));
    // Called on every pass and ignored when nothing changed. Opening the notes starts a load here,
    // which may change the viewer during apply(); that is one of the cases refresh() repeats for.
    notesEditor_->setPresented(panel_ == Panel::notes);
}

void SupportSessionView::applyIcons()
{
    // The symbols are drawn into pixmaps in fixed colours, so they do not follow the palette by
    // themselves and have to be drawn again when it changes. The device pixel ratio is passed
    // along to keep them sharp on dense screens.
    const QColor ink = palette().color(QPalette::ButtonText);
    const qreal ratio = devicePixelRatioF();
    const QColor faded = palette().color(QPalette::Disabled, QPalette::ButtonText);
    for (auto [button, symbol] : {std::pair{previousMonitor_, QStringLiteral("chevron.left")},
                                  std::pair{nextMonitor_, QStringLiteral("chevron.right")}}) {
        QIcon icon(WorkspaceSymbol::pixmap(symbol, 14, ink, ratio));
        // A separate disabled pixmap uses the palette's own disabled ink, in place of the greyed
        // version Qt would otherwise derive.
        icon.addPixmap(WorkspaceSymbol::pixmap(symbol, 14, faded, ratio), QIcon::Disabled);
        button->setIcon(icon);
    }
    lockIcon_->setPixmap(WorkspaceSymbol::pixmap(QStringLiteral("lock.fill"), 12, warningOrange(this), ratio));
    applyTint();
}

void SupportSessionView::applyTint()
{
    // The open panel's button and the chosen tool carry the accent.
    const QColor plain = palette().color(QPalette::ButtonText);
    const QColor accent = WorkspaceTheme::accent().resolve(this);
    QList<QAbstractButton*> buttons{chatButton_, notesButton_};
    buttons.append(tools_->buttons());
    for (QAbstractButton* button : buttons) {
        const QColor ink = button->isChecked() ? accent : plain;
        // Setting a palette sends a change event and a repaint, so a button that already has the
        // right ink is left alone; this runs on every refresh.
        if (button->palette().color(QPalette::ButtonText) == ink)
            continue;
        // Starts from the button's current palette, so its other roles keep their values.
        QPalette own = button->palette();
        own.setColor(QPalette::ButtonText, ink);
        button->setPalette(own);
    }
}

void SupportSessionView::changeEvent(QEvent* event)
{
    // The base class handles the event first. applyIcons() sets palettes on the buttons and not on
    // this view, so it does not bring the same event back here.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyIcons();
}

} // namespace ov
