#include "support/views/SupportChatView.h"

#include "diagnostics/views/WorkspaceTheme.h"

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
const QColor errorOrange(255, 149, 0);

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
    rowsLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    emptyLabel_ = plainLabel(emptyMessage_, content_);
    emptyLabel_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    rowsLayout_->addWidget(emptyLabel_);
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
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (draft_)
            *draft_ = text;
        refreshStatus();
    });
    connect(field_, &QLineEdit::returnPressed, this, &SupportChatView::sendDraft);
    connect(sendButton_, &QPushButton::clicked, this, &SupportChatView::sendDraft);
    connect(&chat_, &SupportChat::messagesChanged, this, &SupportChatView::rebuildRows);
    connect(&chat_, &SupportChat::statusChanged, this, &SupportChatView::refreshStatus);

    rebuildRows();
    refreshStatus();
}

void SupportChatView::setEmptyMessage(const QString& text)
{
    emptyMessage_ = text;
    emptyLabel_->setText(text);
}

void SupportChatView::refreshDraft()
{
    const QString text = draft_ ? *draft_ : QString();
    if (field_->text() != text)
        field_->setText(text);
    refreshStatus();
}

void SupportChatView::rebuildRows()
{
    for (QWidget* row : std::as_const(rows_))
        delete row;
    rows_.clear();
    const QList<SupportChat::Message>& messages = chat_.messages();
    emptyLabel_->setVisible(messages.isEmpty());
    setTextColor(emptyLabel_, WorkspaceTheme::secondaryText(this));
    for (const SupportChat::Message& message : messages) {
        auto* row = new QWidget(content_);
        row->setObjectName(QStringLiteral("ChatMessage"));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        QLabel* name = plainLabel(message.name, row);
        name->setObjectName(QStringLiteral("ChatName"));
        name->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption, QFont::DemiBold));
        setTextColor(name, WorkspaceTheme::secondaryText(this));
        QLabel* text = plainLabel(message.text, row);
        text->setObjectName(QStringLiteral("ChatText"));
        text->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::body));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        stack->addWidget(name);
        stack->addWidget(text);
        rowsLayout_->addWidget(row);
        rows_.insert(message.id, row);
    }
    const std::optional<qint64> last = messages.isEmpty() ? std::nullopt : std::optional<qint64>(messages.last().id);
    const bool newLast = last && last != lastId_;
    lastId_ = last;
    if (newLast)
        scrollToNewest();
}

void SupportChatView::scrollToNewest()
{
    if (!lastId_)
        return;
    // After the layout has placed the new row.
    QTimer::singleShot(0, this, [this, guard = QPointer<QWidget>(this)] {
        if (!guard || !lastId_)
            return;
        QWidget* row = rows_.value(*lastId_);
        if (!row)
            return;
        content_->layout()->activate();
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int bottom = row->geometry().bottom() + 1;
        bar->setValue(std::clamp(bottom - scroll_->viewport()->height(), bar->minimum(), bar->maximum()));
    });
}

void SupportChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scrollToNewest();
}

void SupportChatView::refreshStatus()
{
    std::optional<QString> error = chat_.sendError();
    if (!error && chat_.connected())
        error = chat_.receiveError();
    errorLine_->setText(error.value_or(QString()));
    errorLine_->setVisible(error.has_value());
    inputRow_->setEnabled(chat_.connected() && !chat_.sending());
    sendButton_->setEnabled(SupportChat::accepts(field_->text()));
}

void SupportChatView::sendDraft()
{
    const QString text = field_->text();
    QPointer<SupportChatView> guard(this);
    chat_.send(text, [guard, text](bool accepted) {
        if (!guard || !accepted || !guard->draft_ || *guard->draft_ != text)
            return;
        *guard->draft_ = QString();
        guard->refreshDraft();
    });
}

} // namespace ov
