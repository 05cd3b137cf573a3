#pragma once

#include "support/model/SupportChat.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ov {

// The chat pane of a support session: the transcript scrolled to the newest
// message, the last chat error, and the message field with Send. The draft
// belongs to the host, which passes it in and keeps it; the pane writes the
// field's text there and empties it after a message went out.
class SupportChatView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString defaultEmptyMessage = QStringLiteral("No messages yet.");

    SupportChatView(SupportChat& chat, QString* draft, QString emptyMessage = defaultEmptyMessage,
                    QWidget* parent = nullptr);

    void setEmptyMessage(const QString& text);
    // Shows the draft again after the host changed it.
    void refreshDraft();

    QScrollArea* transcript() const { return scroll_; }
    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return sendButton_; }
    QLabel* errorLine() const { return errorLine_; }
    // The row that shows the message with this id, if it is in the transcript.
    QWidget* row(qint64 id) const { return rows_.value(id); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    // Secondary text follows the scheme of the palette in force.
    void restyle();
    void refreshStatus();
    void scrollToNewest();
    void applyScroll();
    void sendDraft();

    SupportChat& chat_;
    QString* draft_;
    QString emptyMessage_;
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* rowsLayout_;
    QLabel* emptyLabel_;
    QLabel* errorLine_;
    QWidget* inputRow_;
    QLineEdit* field_;
    QPushButton* sendButton_;
    QHash<qint64, QWidget*> rows_;
    std::optional<qint64> lastId_;
    bool scrollPending_ = false;
    bool restyling_ = false;
};

} // namespace ov
