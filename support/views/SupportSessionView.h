#pragma once

#include "service/FleetDevice.h"
#include "support/views/RemoteScreen.h"
#include "support/views/SupportTransferSheet.h"
#include "desktop/TransferPanels.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ov {

class FittingStack;
class ProgressRow;
class SupportChat;
class SupportChatView;
class SupportNotesEditor;
class SupportViewer;

// The content of a support session window: the header with the session's
// status, the platform's session controls and the drawing tools, the input
// lock line, the remote screen beside the chat or notes panel, the typing
// rows and the error lines. It holds no session logic: it shows what the
// viewer and its chat publish and calls one viewer operation per control.
class SupportSessionView final : public QWidget {
    Q_OBJECT

public:
    enum class Panel { chat, notes };

    static constexpr int maxRemoteTextLength = 200;
    static constexpr int panelWidth = 250;

    SupportSessionView(FleetDevice device, SupportViewer& viewer, std::function<void()> close,
                       TransferServices services = {}, QWidget* parent = nullptr);
    ~SupportSessionView() override;

    // --- view state ------------------------------------------------------
    const QString& remoteText() const { return remoteText_; }
    bool showingUpload() const { return showingUpload_; }
    std::optional<Panel> panel() const { return panel_; }
    const QString& chatDraft() const { return chatDraft_; }
    qint64 lastReadMessageID() const { return lastReadMessageID_; }

    // Messages from the person at the device newer than the last one read.
    int unreadMessages() const;
    // The device's host name for file transfer: the trimmed host name when
    // there is one, else the device name as it stands.
    QString transferHost() const;
    // "Send Text" may send `text`: 1 to 200 UTF-16 units, no control character.
    static bool sendableText(const QString& text);

    // --- controls, for the window and tests --------------------------------
    QLabel* title() const { return title_; }
    QLabel* stateLine() const { return stateLine_; }
    QLabel* activeMonitorLine() const { return activeMonitor_; }
    QPushButton* endButton() const { return endButton_; }
    QAction* endAction() const { return endAction_; }
    QPushButton* chatButton() const { return chatButton_; }
    QPushButton* notesButton() const { return notesButton_; }
    QCheckBox* inputToggle() const { return inputToggle_; }
    QGroupBox* sessionControls() const { return sessionControls_; }
    QWidget* displayRow() const { return displayRow_; }
    QComboBox* monitorPicker() const { return monitorPicker_; }
    QToolButton* previousMonitorButton() const { return previousMonitor_; }
    QToolButton* nextMonitorButton() const { return nextMonitor_; }
    QPushButton* showAllMonitorsButton() const { return showAllMonitors_; }
    QComboBox* qualityPicker() const { return qualityPicker_; }
    QWidget* macQualityRow() const { return macQualityRow_; }
    QComboBox* macQualityPicker() const { return macQualityPicker_; }
    QLabel* protocolNote() const { return protocolNote_; }
    QPushButton* lockButton() const { return lockButton_; }
    // The lock button's title as shown (its text escapes the ampersand).
    QString lockTitle() const;
    QPushButton* uploadButton() const { return uploadButton_; }
    QLabel* uploadNote() const { return uploadNote_; }
    QWidget* drawingControls() const { return drawingControls_; }
    QAbstractButton* toolButton(int index) const;
    QComboBox* colourPicker() const { return colourPicker_; }
    QCheckBox* numberToggle() const { return numberToggle_; }
    QPushButton* clearDrawingsButton() const { return clearDrawings_; }
    QLabel* drawingMessageLine() const { return drawingMessage_; }
    // The one input-lock line shown, or none.
    QWidget* inputLockLine() const;
    QString inputLockText() const;
    RemoteScreen::Surface* screen() const { return screen_; }
    QGroupBox* panelBox() const { return panelBox_; }
    SupportChatView* chatView() const { return chatView_; }
    SupportNotesEditor* notesEditor() const { return notesEditor_; }
    QLabel* typingHint() const { return typingHint_; }
    QWidget* typingRow() const { return typingRow_; }
    QLineEdit* textField() const { return textField_; }
    QPushButton* sendTextButton() const { return sendText_; }
    QPushButton* sendKeyButton() const { return sendKey_; }
    QLabel* inputErrorLine() const { return inputError_; }
    QLabel* hostInputErrorLine() const { return hostInputError_; }
    SupportTransferSheet* uploadSheet() const { return sheet_; }

    void toggleChat();
    void toggleNotes();
    void showUpload();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QWidget* header);
    QWidget* buildMonitorControls(QWidget* parent);
    QWidget* buildQualityRow(QWidget* parent, QComboBox*& picker);
    void buildDrawingControls(QWidget* parent);
    void buildLockLine(QWidget* parent);
    void buildScreenRow(QWidget* parent);
    void buildTypingRows(QWidget* parent);

    // Shows the viewer's and the chat's state; safe to call from any of
    // their change signals, also while it runs.
    void refresh();
    void apply();
    void applyQuality(QComboBox* picker);
    void applyLockLine();
    void applyPanel();
    void applyIcons();
    void applyTint();
    void messagesChanged();
    void sendText();
    void sendKey(const QString& key);
    void chooseTool(int index);
    void sheetClosed();

    bool windows() const;
    bool mac() const;

    FleetDevice device_;
    SupportViewer& viewer_;
    SupportChat& chat_;
    std::function<void()> close_;
    TransferServices services_;

    QString remoteText_;
    bool showingUpload_ = false;
    std::optional<Panel> panel_;
    QString chatDraft_;
    qint64 lastReadMessageID_ = 0;
    std::optional<qint64> lastMessageId_;

    bool refreshing_ = false;
    bool refreshAgain_ = false;

    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QPushButton* endButton_ = nullptr;
    QAction* endAction_ = nullptr;
    QLabel* stateLine_ = nullptr;
    QLabel* activeMonitor_ = nullptr;
    QPushButton* chatButton_ = nullptr;
    QPushButton* notesButton_ = nullptr;
    QCheckBox* inputToggle_ = nullptr;
    QGroupBox* sessionControls_ = nullptr;
    QWidget* displayRow_ = nullptr;
    QComboBox* monitorPicker_ = nullptr;
    QToolButton* previousMonitor_ = nullptr;
    QToolButton* nextMonitor_ = nullptr;
    QPushButton* showAllMonitors_ = nullptr;
    QComboBox* qualityPicker_ = nullptr;
    QWidget* macQualityRow_ = nullptr;
    QComboBox* macQualityPicker_ = nullptr;
    QLabel* protocolNote_ = nullptr;
    QPushButton* lockButton_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    QLabel* uploadNote_ = nullptr;
    QWidget* drawingControls_ = nullptr;
    QButtonGroup* tools_ = nullptr;
    QComboBox* colourPicker_ = nullptr;
    QCheckBox* numberToggle_ = nullptr;
    QPushButton* clearDrawings_ = nullptr;
    QLabel* drawingMessage_ = nullptr;
    QWidget* lockLineBox_ = nullptr;
    QWidget* typingBox_ = nullptr;
    QWidget* lockedLine_ = nullptr;
    QLabel* lockIcon_ = nullptr;
    ProgressRow* lockWaiting_ = nullptr;
    QLabel* lockError_ = nullptr;
    QLabel* lockHint_ = nullptr;
    RemoteScreen::Surface* screen_ = nullptr;
    QGroupBox* panelBox_ = nullptr;
    QStackedWidget* panelStack_ = nullptr;
    SupportChatView* chatView_ = nullptr;
    SupportNotesEditor* notesEditor_ = nullptr;
    QLabel* typingHint_ = nullptr;
    QWidget* typingRow_ = nullptr;
    QLineEdit* textField_ = nullptr;
    QPushButton* sendText_ = nullptr;
    QPushButton* sendKey_ = nullptr;
    QLabel* inputError_ = nullptr;
    QLabel* hostInputError_ = nullptr;
    QPointer<SupportTransferSheet> sheet_;
};

} // namespace ov
