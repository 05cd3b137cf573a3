#pragma once

#include "collect/windows/WinRMAuthentication.h"
#include "collect/windows/WinRMHTTPSConnection.h"
#include "collect/windows/WinRMRequest.h"
#include "collect/windows/WinRMTarget.h"
#include "collect/windows/WinRMXML.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "operations/records/ScheduledTaskChange.h"
#include "operations/records/ScheduledTaskSnapshot.h"
#include "operations/records/ScheduledTaskTime.h"
#include "operations/records/WindowsRemediationAction.h"
#include "operations/records/WindowsRemediationResult.h"
#include "platform/Clock.h"
#include "platform/HttpsClient.h"
#include "service/OVError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace ov {

// Carries one HTTPS request to the PC: the reply's body and status, or a throw.
using WinRMTransmit = std::function<WinRMHTTPSReply(const HttpsRequest&, std::stop_token)>;

// The WinRM client of one Windows PC. A value: copies share the one
// connection its constructor made, and the last copy to go ends that
// connection, cancelling whatever still runs on it. Each construction makes
// a new connection with nothing carried over.
class DirectWinRM {
public:
    // Throws OVError::invalid("The bundled Windows diagnostic collectors are
    // missing.") when the bundle's Windows folder lacks DirectDiagnostics.ps1.
    // `https` chooses the trusted roots; the console uses the system's, tests
    // their own CA.
    DirectWinRM(WinRMTarget target, WinRMAuthentication authentication, HttpsConfiguration https = {});

    const WinRMTarget& target() const { return target_; }
    // May be called from any thread, several calls at once.
    const WinRMTransmit& transmit() const { return transmit_; }
    // The "Windows" folder of the bundle's resources: the PowerShell programs.
    const QString& resources() const { return resources_; }

    // Collects one page: the page's collector modules and the diagnostic
    // runner go to the PC with the request, and the page's blocks come from
    // the payload of the last "OV_DIAGNOSTIC " line. Hours are clamped to 1
    // through 168; the profile is sent as it is. Every bundle file is read
    // before the PC is contacted. Throws OVError::invalid, PlatformError (a
    // bundle file), json::DecodingError (a result line that is no result),
    // the errors of run(), or Cancelled.
    LocalReading read(DiagnosticPage page, int eventHours, const QJsonObject& profile = {},
                      Clock::Duration timeout = std::chrono::seconds(300), std::stop_token stop = {},
                      const Clock& clock = Clock::system()) const;

    // Previews one remediation action, or, with the preview the operator
    // approved, executes it. An Execute whose preview is not an elevated
    // Preview of this action naming an identity is refused before the PC is
    // contacted. The result must echo the action and mode and carry output.
    // Throws OVError::invalid, PlatformError (a bundle file),
    // json::DecodingError, the errors of run(), or Cancelled.
    WindowsRemediationResult remediate(const WindowsRemediationAction& action,
                                       const std::optional<WindowsRemediationResult>& approvedPreview,
                                       std::stop_token stop = {}, const Clock& clock = Clock::system()) const;

    // Lists the PC's tasks or changes the managed task; `time` goes with the
    // change when given. Throws like remediate().
    ScheduledTaskSnapshot scheduledTasks(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time,
                                         std::stop_token stop = {}, const Clock& clock = Clock::system()) const;

    // Runs one PowerShell program on the PC in a remote shell of its own and
    // returns everything it wrote to standard output, once the command is done
    // and `marker` occurs in that output. `program` is the base64 text of the
    // UTF-8 script, written to the remote standard input. `timeout` runs from
    // the first Receive, on `clock`. Once the shell exists it is ended and
    // deleted on every way out, cancellation included, before this returns.
    // Throws OVError::invalid, the transport's errors, or Cancelled.
    QByteArray run(const QByteArray& program, const QString& marker, Clock::Duration timeout, std::stop_token stop,
                   const Clock& clock = Clock::system()) const;

    // The UTF-8 bytes after `marker` on the last output line that begins with
    // it, untrimmed. Throws OVError::invalid when there is none.
    static QByteArray envelope(const QByteArray& output, const QString& marker);

    // One WS-Management request: builds the envelope, sends it through
    // transmit(), and turns status and reply into the parsed reply or an
    // error. Throws WinRMFault for the operation-timeout fault.
    WinRMXML post(const QString& action, const std::optional<QString>& shell, const WinRMOptions& options,
                  const QString& body, int deadline, std::stop_token stop) const;

    // The powershell.exe arguments that run the script read, as base64 of
    // its UTF-8 text, from standard input.
    static const QString& bootstrap();

private:
    QByteArray collectorInput(DiagnosticPage page, int hours, const QJsonObject& profile) const;
    // The standard input that runs the bundle's `runner` with the request's
    // JSON bytes in $requestBase64.
    QByteArray program(const QByteArray& request, const QString& runner) const;
    // The bundle file `name` of the Windows resources, read whole.
    QByteArray resource(const QString& name) const;
    static QByteArray readPayload(const QByteArray& output);
    // The failure for an `error` member of a result line: cut to what a
    // status line can hold; `withoutDetails` when it holds no text.
    static OVError reportedError(const QString& error, const QString& withoutDetails);

    WinRMXML post(const WinRMRequest& request, std::stop_token stop) const;
    void send(const QByteArray& program, const QString& command, const QString& shell, std::stop_token stop) const;
    QByteArray receive(const QString& command, const QString& shell, const QString& marker, Clock::Duration timeout,
                       std::stop_token stop, const Clock& clock) const;
    void close(const QString& shell, const std::optional<QString>& command) const noexcept;

    WinRMTarget target_;
    WinRMTransmit transmit_;
    QString resources_;
};

} // namespace ov
