#pragma once

#include "platform/MountTable.h"
#include "platform/Task.h"
#include "support/model/SupportFileTransfer.h"
#include "desktop/TransferPanels.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace ov {

// The modal sheet of a support session in which one file or folder is
// uploaded to a folder of the share mounted from the session's Windows PC.
// It works only while the session is active and closes when it stops being
// so; closing it in any way cancels a running upload.
class SupportTransferSheet : public QDialog {
    Q_OBJECT
public:
    using Services = TransferServices;

    static constexpr int sheetWidth = 520;

    // `host` is used exactly as given. The session view keeps the sheet told
    // of the session through setSessionActive().
    SupportTransferSheet(QString host, bool sessionActive, QWidget* parent = nullptr, Services services = {});
    ~SupportTransferSheet() override;

    // The session's activity as the engine publishes it; a change to false
    // closes the sheet.
    void setSessionActive(bool active);

    const QString& host() const { return host_; }
    const std::optional<QString>& source() const { return source_; }
    const std::optional<QString>& destination() const { return destination_; }
    const std::optional<QString>& message() const { return message_; }
    bool isUploading() const { return transfer_.isValid(); }

    void connectToShare();
    void chooseSource() { choose(true); }
    void chooseDestination() { choose(false); }
    void upload();

    // The success line of a receipt.
    static QString receiptLine(const SupportFileTransfer::Receipt& receipt);

signals:
    // An upload ended and its outcome is shown (not sent for a cancelled one).
    void uploadFinished();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void choose(bool source);
    void refresh();
    void stopTransfer();

    QString host_;
    bool sessionActive_;
    Services services_;
    std::optional<QString> source_;
    std::optional<QString> destination_;
    std::optional<QString> message_;
    TaskHandle transfer_;

    QPushButton* connectButton_;
    QPushButton* sourceButton_;
    QLabel* sourceLabel_;
    QPushButton* destinationButton_;
    QLabel* destinationLabel_;
    QWidget* progressRow_;
    QLabel* messageLabel_;
    QPushButton* closeButton_;
    QPushButton* uploadButton_;
};

} // namespace ov
