#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "platform/HostInfo.h"

#include <QList>
#include <QString>

#include <stop_token>

namespace ov::LocalDiagnostics {

// At most this many entries of /Users are looked at, in path order.
inline constexpr qsizetype homeFolderLimit = 200;

// Two blocks: the home folders in /Users ("Local User Profiles", or "Local
// Home Folders" with the error when /Users cannot be listed), then the tool
// block "Local Accounts and IDs". Files and tools are found under `root`
// ("/" in production); the folder named `loginName` is the current user's.
QList<DiagnosticBlock> profiles(std::stop_token stop = {}, const QString& root = QStringLiteral("/"),
                                const QString& loginName = host::loginName());

} // namespace ov::LocalDiagnostics
