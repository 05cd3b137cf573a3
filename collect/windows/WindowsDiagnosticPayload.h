#pragma once

#include "collect/windows/WindowsDiagnosticDocument.h"
#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ov::WindowsDiagnosticPayload {

// Largest expanded payload accepted: 32 MiB, exactly that much included.
constexpr qsizetype kExpandedLimit = 33'554'432;
// Size of each inflated chunk.
constexpr qsizetype kChunkSize = 16'384;
// Longest text(): longer output is cut and marked.
constexpr qsizetype kTextLimit = 524'288;

// The blocks of one page from a gzip stream of CLIXML. Throws OVError::invalid.
QList<DiagnosticBlock> blocks(const QByteArray& payload, DiagnosticPage page);

// The whole payload as plain text, one line per member of the first object.
// Throws OVError::invalid.
QString text(const QByteArray& payload);

// Inflates and reads the payload into a tree whose document element is `Objs`
// with at least one child. Throws OVError::invalid with the reason.
WindowsDiagnosticDocument parse(const QByteArray& payload);

} // namespace ov::WindowsDiagnosticPayload
