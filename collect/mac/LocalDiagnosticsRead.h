#pragma once

#include "collect/mac/LocalDiagnosticsSSH.h"
#include "targets/MacSSHTarget.h"
#include "collect/mac/ScanOptions.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "platform/Clock.h"
#include "platform/FileTree.h"
#include "platform/HostInfo.h"
#include "platform/HostStatistics.h"
#include "platform/InterfaceList.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <stop_token>

// The one entry through which a page of a Mac is collected.
namespace ov::LocalDiagnostics {

// Where the pages of This Mac come from. Production uses the defaults; tests
// hand in a tool root and stand-ins for the system's figures.
struct LocalSources {
    // Tools and the files the readers list are found under it.
    QString root = QStringLiteral("/");
    const HostStatistics* host = &HostStatistics::system();
    const MountTable* mounts = &MountTable::system();
    const InterfaceList* interfaces = &InterfaceList::system();
    const FileTree* files = &FileTree::system();
    const Clock* clock = &Clock::system();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString home = QDir::homePath();
    QString loginName = host::loginName();
    QString fullName = host::fullUserName();
    // The ssh client of the runs on an SSH target.
    QString ssh = defaultSSHProgram;
};

// One page: of the Mac behind `target` over SSH when there is one (only the
// SSH collection's errors leave then), else of This Mac from its tools and
// system figures, in the page's fixed block order. A failing tool becomes its
// block's issue; on This Mac the only error is Cancelled, thrown once the
// page's blocks have run when `stop` was requested, and no reading is given.
LocalReading read(DiagnosticPage page, const ScanOptions& options, const std::optional<MacSSHTarget>& target,
                  std::stop_token stop = {}, const LocalSources& sources = {});

// "Logged-on User Environment": a field per variable, the 150 first names in
// code point order; only the values of LANG, LC_ALL, SHELL, LOGNAME and USER
// are shown (at most 256 characters), every other one is "[REDACTED]".
DiagnosticBlock environmentBlock(const QProcessEnvironment& environment);

} // namespace ov::LocalDiagnostics
