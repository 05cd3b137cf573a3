#pragma once

// Readings as the collectors make them: This Mac's pages from recorded tool
// output through the Mac collectors, and Windows pages from payloads through
// the payload reader.

#include "diagnostics/model/DiagnosticResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace ov::test {

// A page of This Mac collected from the recorded outputs in tests/fixtures/macos.
LocalReading macReading(DiagnosticPage page, const QDateTime& collectedAt);

// The blocks a Windows page gives for a payload whose first object holds
// `members` (CLIXML properties).
QList<DiagnosticBlock> windowsBlocks(DiagnosticPage page, const QByteArray& members);
LocalReading windowsReading(DiagnosticPage page, const QByteArray& members, const QDateTime& collectedAt);

// CLIXML pieces: an object of string properties, a named list of such
// objects, a named object holding other members.
QByteArray clixmlObject(const QList<std::pair<QByteArray, QByteArray>>& properties, const QByteArray& name = {});
QByteArray clixmlList(const QByteArray& name, const QList<QByteArray>& items);
QByteArray clixmlNamed(const QByteArray& name, const QByteArray& members);

// Recorded Windows pages of a typical PC: services with their states,
// certificates, environments, identity, performance, software with sources.
QByteArray windowsMembers(DiagnosticPage page, int rows = 6);

} // namespace ov::test
