#pragma once

#include "operations/model/InjectionActivity.h"
#include "operations/model/InjectionTarget.h"
#include "platform/MountTable.h"
#include "platform/Task.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

namespace ov {

// What the Injection page does: its two form drafts, the request awaiting
// confirmation, the one transfer job and the log lines it writes. One model
// lives as long as one page; the log belongs to the main window.
class InjectionWorkspaceModel : public QObject {
    Q_OBJECT
public:
    enum class Form { script, payload };

    // The file-name extensions a staged script may have, compared in lower case.
    static const QStringList& scriptExtensions();

    InjectionWorkspaceModel(std::optional<InjectionTarget> target, QString targetLabel, InjectionActivityLog* activity,
                            const MountTable& mounts = MountTable::system(), QObject* parent = nullptr);
    ~InjectionWorkspaceModel() override;

    const std::optional<InjectionTarget>& target() const { return target_; }
    const QString& targetLabel() const { return targetLabel_; }
    InjectionActivityLog* activity() const { return activity_; }
    const InjectionDraft& draft(Form form) const { return form == Form::script ? script_ : payload_; }
    const std::optional<InjectionTransfer>& pending() const { return pending_; }
    bool isConfirming() const { return confirming_; }
    bool isTransferring() const { return task_.isValid(); }

    // The answer of an open panel for a form: a destination folder, or a
    // source (a script of another type is refused with a log line).
    void applyChoice(Form form, bool destination, const std::optional<QString>& path);
    // The upload button of a form: the request goes to confirmation.
    bool canRequest(Form form) const;
    void requestUpload(Form form);
    // The confirmation dialog's answers.
    void confirm();
    void dismissConfirmation();

    // Starts the copy of a confirmed request, unless it is for another target
    // than the page's or a transfer runs.
    void upload(const InjectionTransfer& transfer);
    void append(const QString& message);
    // Stops a running transfer; its job still logs the cancellation.
    void cancelTransfer();

    // Where the script of the script form will land; "—" until both are chosen.
    QString scriptPath() const;

signals:
    void changed();

private:
    InjectionDraft& draftOf(Form form) { return form == Form::script ? script_ : payload_; }
    void finish();

    std::optional<InjectionTarget> target_;
    QString targetLabel_;
    QPointer<InjectionActivityLog> activity_;
    const MountTable& mounts_;
    InjectionDraft script_;
    InjectionDraft payload_;
    std::optional<InjectionTransfer> pending_;
    bool confirming_ = false;
    TaskHandle task_;
    std::shared_ptr<std::stop_source> stop_;
};

} // namespace ov
