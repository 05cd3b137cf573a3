#include "operations/model/InjectionWorkspaceModel.h"

#include "platform/Error.h"
#include "platform/Formatters.h"

#include <QDir>
#include <QFileInfo>

namespace ov {

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

// The extension as a path has it: after the last dot of its last component,
// none for a name that only begins with a dot.
QString pathExtension(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

const QStringList& InjectionWorkspaceModel::scriptExtensions()
{
    static const QStringList extensions{QStringLiteral("ps1"),     QStringLiteral("sh"),  QStringLiteral("bash"),
                                        QStringLiteral("zsh"),     QStringLiteral("command"),
                                        QStringLiteral("cmd"),     QStringLiteral("bat")};
    return extensions;
}

InjectionWorkspaceModel::InjectionWorkspaceModel(std::optional<InjectionTarget> target, QString targetLabel,
                                                 InjectionActivityLog* activity, const MountTable& mounts,
                                                 QObject* parent)
    : QObject(parent), target_(std::move(target)), targetLabel_(std::move(targetLabel)), activity_(activity),
      mounts_(mounts)
{
}

InjectionWorkspaceModel::~InjectionWorkspaceModel()
{
    cancelTransfer();
}

void InjectionWorkspaceModel::applyChoice(Form form, bool destination, const std::optional<QString>& path)
{
    if (!path)
        return;
    InjectionDraft& draft = draftOf(form);
    if (destination) {
        draft.destination = *path;
    } else if (form == Form::script && !scriptExtensions().contains(pathExtension(*path).toLower())) {
        append(QStringLiteral("Choose a PowerShell, command, or shell script file."));
        return;
    } else {
        draft.source = *path;
    }
    emit changed();
}

bool InjectionWorkspaceModel::canRequest(Form form) const
{
    const InjectionDraft& picks = draft(form);
    return target_ && picks.source && picks.destination;
}

void InjectionWorkspaceModel::requestUpload(Form form)
{
    if (!canRequest(form))
        return;
    const InjectionDraft& picks = draft(form);
    pending_ = InjectionTransfer{*target_, targetLabel_, *picks.source, *picks.destination, form == Form::script};
    confirming_ = true;
    emit changed();
}

void InjectionWorkspaceModel::confirm()
{
    confirming_ = false;
    emit changed();
    if (pending_)
        upload(*pending_);
}

void InjectionWorkspaceModel::dismissConfirmation()
{
    confirming_ = false;
    emit changed();
}

void InjectionWorkspaceModel::upload(const InjectionTransfer& transfer)
{
    if (!target_ || transfer.target != *target_ || task_.isValid())
        return;
    append(QStringLiteral("Uploading %1 to %2.").arg(lastComponent(transfer.source), transfer.targetLabel));

    // The page's cancellation goes to the copy through its own stop source,
    // not the task's: the outcome, the cancelled line included, must still
    // reach the log, which outlives the page.
    stop_ = std::make_shared<std::stop_source>();
    const std::stop_token stop = stop_->get_token();
    const QPointer<InjectionWorkspaceModel> self(this);
    const MountTable* mounts = &mounts_;
    QObject* receiver = activity_ ? static_cast<QObject*>(activity_.data()) : this;
    task_ = startTask(receiver, [transfer, stop, self, mounts, log = activity_](const TaskContext& task) {
        QString outcome;
        try {
            if (stop.stop_requested())
                throw Cancelled();
            const SupportFileTransfer::Receipt receipt =
                transfer.target.transfer(transfer.source, transfer.destination, stop, *mounts);
            outcome = QStringLiteral("Uploaded %1 to %2 · %3 file(s) · %4.")
                          .arg(receipt.name, transfer.targetLabel, QString::number(receipt.files),
                               format::byteCount(format::cappedToInt64(receipt.bytes), format::ByteCountStyle::file));
        } catch (const Cancelled&) {
            outcome = QStringLiteral("Transfer to %1 cancelled.").arg(transfer.targetLabel);
        } catch (const Error& error) {
            outcome = QStringLiteral("Transfer to %1 failed. %2").arg(transfer.targetLabel, error.description());
        } catch (const std::exception& error) {
            outcome = QStringLiteral("Transfer to %1 failed. %2")
                          .arg(transfer.targetLabel, QString::fromLocal8Bit(error.what()));
        }
        task.post([self, log, outcome] {
            if (log)
                log->append(outcome);
            if (self)
                self->finish();
        });
    });
    emit changed();
}

void InjectionWorkspaceModel::finish()
{
    task_ = TaskHandle();
    stop_.reset();
    emit changed();
}

void InjectionWorkspaceModel::append(const QString& message)
{
    if (activity_)
        activity_->append(message);
}

void InjectionWorkspaceModel::cancelTransfer()
{
    if (stop_)
        stop_->request_stop();
}

QString InjectionWorkspaceModel::scriptPath() const
{
    if (!script_.source || !script_.destination)
        return QStringLiteral("—");
    return QDir(*script_.destination).filePath(lastComponent(*script_.source));
}

} // namespace ov
