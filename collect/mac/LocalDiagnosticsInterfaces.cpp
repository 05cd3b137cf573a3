/*
 * Folds the system's flat address list, where one interface may appear several times, into one
 * table row and one field per interface. Entries are gathered in a map by name first, so their
 * order in the list affects only the status.
 */
#include "collect/mac/LocalDiagnosticsInterfaces.h"

#include <QMap>

#include <algorithm>

namespace ov::LocalDiagnostics {

DiagnosticBlock interfaces(const InterfaceList& list)
{
    const std::optional<QList<InterfaceAddress>> entries = list.addresses();
    // No list and an empty list end alike, as an issue under a different title from the one used
    // on success.
    if (!entries || entries->isEmpty()) {
        DiagnosticBlock failed;
        failed.title = QStringLiteral("Interfaces and IP Addresses");
        failed.issue = QStringLiteral("macOS did not return the interface list.");
        return failed;
    }

    struct Interface {
        QStringList addresses;
        bool up = false;
    };
    QMap<QString, Interface> byName;
    for (const InterfaceAddress& entry : *entries) {
        // Skipped before the map is touched, so an interface without addresses gets no row.
        if (!entry.address)
            continue;
        Interface& interface = byName[entry.name];
        if (!interface.addresses.contains(*entry.address))
            interface.addresses << *entry.address;
        // The last entry of a name speaks for its flags.
        interface.up = entry.up;
    }

    DiagnosticBlock block;
    block.title = QStringLiteral("Adapters / IP Configuration");
    DiagnosticTable table;
    table.columns = {QStringLiteral("Adapter"), QStringLiteral("Status"), QStringLiteral("IP Address")};
    // QMap iterates in key order, which sorts the rows by name.
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        QStringList addresses = it->addresses;
        std::sort(addresses.begin(), addresses.end());
        const QString joined = addresses.join(QStringLiteral(", "));
        block.fields << DiagnosticField{it.key(), joined};
        table.rows << QStringList{it.key(), it->up ? QStringLiteral("Up") : QStringLiteral("Down"), joined};
    }
    block.table = table;
    return block;
}

} // namespace ov::LocalDiagnostics
