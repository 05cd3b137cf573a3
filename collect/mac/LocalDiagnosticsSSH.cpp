/*
 * Runs commands on the target through the ssh client and checks what kind of system answers.
 * verifyMac builds on sshBlock and returns normally only when `uname -s` gives "Darwin".
 */
#include "collect/mac/LocalDiagnosticsSSH.h"

#include "collect/mac/CommandRunner.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "service/OVError.h"

namespace ov::LocalDiagnostics {

DiagnosticBlock sshBlock(const MacSSHTarget& target, const QString& title, const QStringList& words,
                         std::stop_token stop, double timeout, const QString& ssh)
{
    return command(title, ssh, target.arguments(words), std::move(stop), timeout, 500, true);
}

void verifyMac(const MacSSHTarget& target, std::stop_token stop, const QString& ssh)
{
    const DiagnosticBlock block = sshBlock(target, QStringLiteral("SSH Probe"),
                                           {QStringLiteral("/usr/bin/uname"), QStringLiteral("-s")}, stop, 7, ssh);
    // Tested before the issue, so that a stopped run ends as Cancelled and not as an invalid
    // target.
    if (stop.stop_requested())
        throw Cancelled();
    if (block.issue) {
        QString message = *block.issue;
        if (block.detail)
            message += u'\n' + text::graphemePrefix(*block.detail, 500);
        throw OVError::invalid(message);
    }
    // A block without detail compares unequal to the text, so a command that succeeds silently
    // also reaches the throw below.
    if (block.detail == QStringLiteral("Darwin"))
        return;
    throw OVError::invalid(QStringLiteral("The SSH host did not identify itself as macOS."));
}

} // namespace ov::LocalDiagnostics
