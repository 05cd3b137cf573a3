#include "support/views/SupportTransferSheet.h"

#include "diagnostics/views/ProgressRow.h"
#include "diagnostics/views/SecondaryLabel.h"

#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Error.h"
#include "platform/Formatters.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

namespace {

QLabel* textLabel(QWidget* parent, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* selectableLabel(QWidget* parent)
{
    QLabel* label = textLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

SupportTransferSheet::SupportTransferSheet(QString host, bool sessionActive, QWidget* parent, Services services)
    : QDialog(parent), host_(std::move(host)), sessionActive_(sessionActive), services_(services)
{
    setWindowTitle(QStringLiteral("Upload File or Folder"));
    setModal(true);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);

    QLabel* title = textLabel(this, QStringLiteral("Upload File or Folder"));
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    layout->addWidget(title);

    QLabel* target = textLabel(this, QStringLiteral("Windows target: ") + host_);
    target->setObjectName(QStringLiteral("targetLine"));
    target->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::headline, QFont::DemiBold));
    layout->addWidget(target);

    auto* help = new SecondaryLabel(QStringLiteral("Connect to a share in Finder using a Windows account with write "
                                                   "access, then choose the mounted destination."),
                                    this);
    layout->addWidget(help);

    connectButton_ = new QPushButton(QStringLiteral("Connect to Windows Share…"), this);
    connectButton_->setAutoDefault(false);
    connect(connectButton_, &QPushButton::clicked, this, &SupportTransferSheet::connectToShare);
    layout->addWidget(connectButton_, 0, Qt::AlignLeft);

    const auto pickerRow = [&](const QString& text, QPushButton*& button, QLabel*& label) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        label = selectableLabel(this);
        row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        layout->addLayout(row);
    };
    pickerRow(QStringLiteral("Choose File or Folder…"), sourceButton_, sourceLabel_);
    pickerRow(QStringLiteral("Choose Destination…"), destinationButton_, destinationLabel_);
    sourceLabel_->setObjectName(QStringLiteral("sourceLabel"));
    destinationLabel_->setObjectName(QStringLiteral("destinationLabel"));
    connect(sourceButton_, &QPushButton::clicked, this, &SupportTransferSheet::chooseSource);
    connect(destinationButton_, &QPushButton::clicked, this, &SupportTransferSheet::chooseDestination);

    progressRow_ = new ProgressRow(QStringLiteral("Uploading to the Windows share…"), this);
    progressRow_->setObjectName(QStringLiteral("progressRow"));
    layout->addWidget(progressRow_);

    messageLabel_ = new SecondaryLabel(QString(), this);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    messageLabel_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout));
    layout->addWidget(messageLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    closeButton_ = new QPushButton(this);
    closeButton_->setAutoDefault(false);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    uploadButton_ = new WorkspacePrimaryButton(QStringLiteral("Upload"), this);
    connect(uploadButton_, &QPushButton::clicked, this, &SupportTransferSheet::upload);
    buttons->addWidget(closeButton_);
    buttons->addWidget(uploadButton_);
    layout->addLayout(buttons);

    refresh();
}

SupportTransferSheet::~SupportTransferSheet()
{
    stopTransfer();
}

void SupportTransferSheet::setSessionActive(bool active)
{
    const bool ended = sessionActive_ && !active;
    sessionActive_ = active;
    refresh();
    if (ended)
        reject();
}

void SupportTransferSheet::connectToShare()
{
    const std::optional<QUrl> address = SupportFileTransfer::shareURL(host_);
    if (!address)
        return;
    if (!services_.opener->open(*address)) {
        message_ = QStringLiteral("Finder could not open the Windows share.");
        refresh();
    }
}

void SupportTransferSheet::choose(bool source)
{
    OpenPanelRequest request;
    request.files = source;
    request.folders = true;
    if (!source)
        request.startFolder = shareMountFolder;
    QPointer<SupportTransferSheet> self(this);
    services_.chooser->choose(this, request, [self, source](std::optional<QString> path) {
        if (!self || !path || !self->sessionActive_)
            return;
        (source ? self->source_ : self->destination_) = *path;
        self->message_.reset();
        self->refresh();
    });
}

void SupportTransferSheet::upload()
{
    if (!sessionActive_ || !source_ || !destination_ || transfer_.isValid())
        return;
    message_.reset();
    const QString source = *source_;
    const QString destination = *destination_;
    const QString host = host_;
    const MountTable* mounts = services_.mounts;
    // The copy gets only values; its outcome comes back through post(), which
    // drops it once the upload was cancelled, even if the copy had finished.
    transfer_ = startTask(this, [this, source, destination, host, mounts](const TaskContext& task) {
        QString outcome;
        try {
            outcome = receiptLine(SupportFileTransfer::upload(source, destination, host, task.stopToken(), *mounts));
        } catch (const Cancelled&) {
            return;
        } catch (const Error& error) {
            outcome = error.description();
        } catch (const std::exception& error) {
            outcome = QString::fromLocal8Bit(error.what());
        }
        task.post([this, outcome] {
            message_ = outcome;
            transfer_ = TaskHandle();
            refresh();
            emit uploadFinished();
        });
    });
    refresh();
}

QString SupportTransferSheet::receiptLine(const SupportFileTransfer::Receipt& receipt)
{
    return QStringLiteral("Uploaded %1 · %2 file(s) · %3")
        .arg(receipt.name, QString::number(receipt.files),
             format::byteCount(format::cappedToInt64(receipt.bytes), format::ByteCountStyle::file));
}

void SupportTransferSheet::hideEvent(QHideEvent* event)
{
    stopTransfer();
    refresh();
    QDialog::hideEvent(event);
}

void SupportTransferSheet::stopTransfer()
{
    transfer_.cancel();
    transfer_ = TaskHandle();
}

void SupportTransferSheet::refresh()
{
    const bool uploading = transfer_.isValid();
    connectButton_->setEnabled(!uploading);
    sourceButton_->setEnabled(!uploading);
    destinationButton_->setEnabled(!uploading);
    sourceLabel_->setText(source_ ? QFileInfo(QDir::cleanPath(*source_)).fileName() : QStringLiteral("No source selected"));
    destinationLabel_->setText(destination_ ? *destination_ : QStringLiteral("No share folder selected"));
    progressRow_->setVisible(uploading);
    messageLabel_->setVisible(message_.has_value());
    messageLabel_->setText(message_.value_or(QString()));
    closeButton_->setText(uploading ? QStringLiteral("Cancel Upload") : QStringLiteral("Close"));
    uploadButton_->setEnabled(source_ && destination_ && !uploading && sessionActive_);

    adjustSize(); // the height follows the shown rows; the width stays fixed
}

} // namespace ov
