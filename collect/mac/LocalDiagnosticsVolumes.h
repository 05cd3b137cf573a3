#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "platform/MountTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// One labelled list of the network page's quick readouts.
struct NetworkReadout {
    QString label;
    QStringList values;

    bool operator==(const NetworkReadout&) const = default;
};

namespace LocalDiagnostics {

// Condenses the blocks of a network page, of a Mac or of a Windows PC, into
// the lists "IPv4 Addresses", "IPv6 Addresses", "Default Gateways" and
// "DNS Servers", in that order; each value once, in order of first sight.
QList<NetworkReadout> networkReadouts(const QList<DiagnosticBlock>& blocks);

// Columns of every mount table: "Mount", "Device / Share", "File System",
// "Total", "Used", "Free", "Free %".
const QStringList& mountTableColumns();

// The mounted volumes of this machine, local disks or network storage, as one
// block with a field and a table row per volume, sorted by mount point.
// Without a title the block is "Network Storage" or "Local Disks".
DiagnosticBlock mounts(bool networkOnly, const std::optional<QString>& title = std::nullopt,
                       const MountTable& table = MountTable::system());

} // namespace LocalDiagnostics

} // namespace ov
