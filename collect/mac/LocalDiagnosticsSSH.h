#pragma once

#include "targets/MacSSHTarget.h"
#include "diagnostics/model/DiagnosticResult.h"

#include <QString>
#include <QStringList>

#include <stop_token>

// Commands run on a Mac over SSH.
namespace ov::LocalDiagnostics {

// The ssh client every remote command runs. Tests hand in a stand-in that
// adds their own identity and known hosts, since ssh finds the user's files
// through the password database whatever the environment says.
inline const QString defaultSSHProgram = QStringLiteral("/usr/bin/ssh");

// One remote command as a block: command() of `ssh` with the target's
// arguments for `words`, 500 lines, as an ssh run. Never throws.
DiagnosticBlock sshBlock(const MacSSHTarget& target, const QString& title, const QStringList& words,
                         std::stop_token stop, double timeout = 10, const QString& ssh = defaultSSHProgram);

// Checks that the target answers over SSH and calls itself "Darwin". Throws
// OVError::invalid with the runner's issue (and the start of ssh's output), or
// with the macOS sentence for another system; Cancelled when stopped.
void verifyMac(const MacSSHTarget& target, std::stop_token stop, const QString& ssh = defaultSSHProgram);

} // namespace ov::LocalDiagnostics
