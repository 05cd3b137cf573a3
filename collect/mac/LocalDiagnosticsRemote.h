#pragma once

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "targets/MacSSHTarget.h"
#include "collect/mac/ScanOptions.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "platform/Clock.h"

#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

// Collection of a Mac's diagnostic pages over SSH.
namespace ov::LocalDiagnostics {

// One page of the Mac behind `target`: one fixed macOS tool per block, run
// one after another through `ssh`. A failing command becomes its block's
// issue; only a stop throws (Cancelled, once every command has run or
// returned early). Only `options.logMinutes` is read.
LocalReading remote(DiagnosticPage page, const ScanOptions& options, const MacSSHTarget& target,
                    std::stop_token stop = {}, const QString& ssh = defaultSSHProgram,
                    const Clock& clock = Clock::system());

// The readers of the remote outputs, each from the runner's block.

// "Uptime" from the two lines of the boot-time command: the boot time's
// "sec = " value and the current Unix time; an issue-only block otherwise.
DiagnosticBlock remoteUptime(const DiagnosticBlock& run);

// "Adapters / IP Configuration" with "Adapter", "Status", "IP Address" from
// the interface listing, or nothing when no interface parses.
std::optional<DiagnosticBlock> remoteAdapters(const DiagnosticBlock& interfaces);

// The storage page from the disk-free listing: the readout, "Local Disks"
// and "Network Storage"; the readout and the raw block when no line parses.
QList<DiagnosticBlock> remoteVolumes(const DiagnosticBlock& mounted);

} // namespace ov::LocalDiagnostics
