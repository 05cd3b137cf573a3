#pragma once

#include "collect/windows/WindowsDiagnosticDocument.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"

#include <QList>

namespace ov::WindowsDiagnosticLayout {

// The blocks a Windows page shows for a parsed payload. Never fails: what the
// collector did not send shows as empty grids, issues and dashes.
QList<DiagnosticBlock> blocks(DiagnosticPage page, const WindowsDiagnosticDocument& document);

// The same page before anything was collected: titles, headers and
// "Pending scan" values.
QList<DiagnosticBlock> pendingBlocks(DiagnosticPage page);

} // namespace ov::WindowsDiagnosticLayout
