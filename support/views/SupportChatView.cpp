/*
 * Shows a chat's messages as rows in a scroll area, above an error line and an input row. The
 * chat's signals drive it: a message change rebuilds the rows, a status change refreshes the error
 * and what is enabled. Typing is written through to the host's draft, and the chat's answer to a
 * send decides whether that draft is emptied. Scrolling to the newest row is a request that stays
 * pending across layout passes until a scroll bar action withdraws it.
 */
#include "support/views/SupportChatView.h"

#include "diagnostics/views/WorkspaceTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ov {

namespace {

// The system orange of chat failures; one value reads on both schemes.
const QColor errorOrange = WorkspaceTheme::systemOrange();

// Fixes the format to plain text, because a QLabel left to itself detects rich text and would
// render markup found in a name or message.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// The chat is held by reference and the draft by pointer, so both must stay valid while the view
// is in use. A null draft is allowed; typed text then lives in the field alone.
SupportChatView::SupportChatView(SupportChat& chat, QString* draft, QString emptyMessage, QWidget* parent)
    : QWidget(parent), chat_(chat), draft_(draft), emptyMessage_(std::move(emptyMessage))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ChatTranscript"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget(scroll_);
    content_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    emptyLabel_ = plainLabel(emptyMessage_, content_);
    emptyLabel_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    rowsLayout_->addWidget(emptyLabel_);
    // Rows take the full width and stack from the top.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(content_);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);

    errorLine_ = plainLabel(QString(), this);
    errorLine_->setObjectName(QStringLiteral("ChatError"));
    errorLine_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    setTextColor(errorLine_, errorOrange);
    layout->addWidget(errorLine_);

    inputRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(inputRow_);
    row->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(inputRow_);
    field_->setPlaceholderText(QStringLiteral("Message"));
    field_->setAccessibleName(QStringLiteral("Message"));
    sendButton_ = new QPushButton(QStringLiteral("Send"), inputRow_);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(sendButton_, 0, Qt::AlignVCenter);
    layout->addWidget(inputRow_);

    if (draft_)
        field_->setText(*draft_);
    // textEdited reports the user's edits but not setText(), so showing the draft in the field
    // does not write it back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (draft_)
            *draft_ = text;
        refreshStatus();
    });
    connect(field_, &QLineEdit::returnPressed, this, &SupportChatView::sendDraft);
    connect(sendButton_, &QPushButton::clicked, this, &SupportChatView::sendDraft);
    connect(&chat_, &SupportChat::messagesChanged, this, &SupportChatView::rebuildRows);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SupportChatView::applyScroll);
    // actionTriggered comes from the user moving the bar, not from setValue(), so applyScroll()
    // does not withdraw its own request.
    connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { scrollPending_ = false; });
    connect(&chat_, &SupportChat::statusChanged, this, &SupportChatView::refreshStatus);

    rebuildRows();
    refreshStatus();
}

void SupportChatView::setEmptyMessage(const QString& text)
{
    emptyMessage_ = text;
    emptyLabel_->setText(text);
}

// Writes to the field only when the text differs, since setText() would move the cursor to the end
// even for identical text.
void SupportChatView::refreshDraft()
{
    const QString text = draft_ ? *draft_ : QString();
    if (field_->text() != text)
        field_->setText(text);
    refreshStatus();
}

// Throws all rows away and builds them again from the chat, so edits and removals need no special
// handling. Deleting a row also takes it out of the layout, which leaves the empty label and the
// trailing stretch in place.
void SupportChatView::rebuildRows()
{
    for (QWidget* row : std::as_const(rows_))
        delete row;
    rows_.clear();
    const QList<SupportChat::Message>& messages = chat_.messages();
    emptyLabel_->setVisible(messages.isEmpty());
    for (const SupportChat::Message& message : messages) {
        auto* row = new QWidget(content_);
        row->setObjectName(QStringLiteral("ChatMessage"));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        QLabel* name = plainLabel(message.name, row);
        name->setObjectName(QStringLiteral("ChatName"));
        name->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption, QFont::DemiBold));
        QLabel* text = plainLabel(message.text, row);
        text->setObjectName(QStringLiteral("ChatText"));
        text->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::body));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        stack->addWidget(name);
        stack->addWidget(text);
        // The last layout item is the stretch, so each row goes in just before it. The first row
        // finds two items, the empty label and the stretch, and gets index 1.
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_.insert(message.id, row);
    }
    // The name labels are new and still have the inherited text colour.
    restyle();
    const std::optional<qint64> last = messages.isEmpty() ? std::nullopt : std::optional<qint64>(messages.last().id);
    // Only a different last id scrolls: a rebuild that still ends in message 7 leaves the position
    // alone, one that now ends in 8 moves to it. An emptied transcript resets the id without
    // scrolling.
    const bool newLast = last && last != lastId_;
    lastId_ = last;
    if (newLast)
        scrollToNewest();
}

void SupportChatView::scrollToNewest()
{
    if (!lastId_)
        return;
    // The zero timer covers the case where the range does not change and so sends no signal. With
    // this view as its context, the call is dropped if the view is destroyed first.
    scrollPending_ = true;
    QTimer::singleShot(0, this, &SupportChatView::applyScroll);
}

// The newest row is the last of the transcript, so it sits at the bottom edge
// when the transcript is scrolled to its end. The range grows only once the
// layout has placed the row, so this runs again on every range change until
// the technician scrolls by hand.
void SupportChatView::applyScroll()
{
    if (!scrollPending_ || !lastId_)
        return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void SupportChatView::restyle()
{
    const QColor secondary = WorkspaceTheme::secondaryText(this);
    setTextColor(emptyLabel_, secondary);
    // The labels are found by object name, so renaming "ChatName" in rebuildRows() would leave
    // them uncoloured.
    for (QLabel* name : content_->findChildren<QLabel*>(QStringLiteral("ChatName")))
        setTextColor(name, secondary);
}

void SupportChatView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        // The flag keeps a palette change that arrives during restyle() from starting another
        // pass.
        restyling_ = true;
        restyle();
        restyling_ = false;
    }
}

void SupportChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every showing, so a transcript that was scrolled up before being hidden comes back
    // at its newest message.
    scrollToNewest();
}

void SupportChatView::refreshStatus()
{
    // A send error takes precedence; a receive error is shown only while the chat is connected and
    // no send error exists.
    std::optional<QString> error = chat_.sendError();
    if (!error && chat_.connected())
        error = chat_.receiveError();
    errorLine_->setText(error.value_or(QString()));
    errorLine_->setVisible(error.has_value());
    // Disabling the row disables its children too, so the button is usable only when the row is
    // enabled and the text is acceptable.
    inputRow_->setEnabled(chat_.connected() && !chat_.sending());
    sendButton_->setEnabled(SupportChat::accepts(field_->text()));
}

void SupportChatView::sendDraft()
{
    const QString text = field_->text();
    QPointer<SupportChatView> guard(this);
    // The answer may arrive after the view is gone, hence the guard. The draft is emptied only if
    // it still equals what was sent: if "hi" went out and the draft now reads "hi there", the
    // longer text stays.
    chat_.send(text, [guard, text](bool accepted) {
        if (!guard || !accepted || !guard->draft_ || *guard->draft_ != text)
            return;
        *guard->draft_ = QString();
        guard->refreshDraft();
    });
}

} // namespace ov
