#pragma once

#include "service/FleetDevice.h"
#include "service/Operator.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace ov {

// What the device panel shows for one device and the signed-in operator,
// recomputed every time it is drawn.
struct DevicePanel {
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    struct Action {
        bool shown = false;
        bool enabled = false;
        bool operator==(const Action&) const = default;
    };
    // "Updated agent available · <version>" and, for an unsupported agent,
    // the caption that says how to enable update requests.
    struct UpdateNotice {
        QString text;
        std::optional<QString> caption;
    };

    static DevicePanel make(const FleetDevice& device, const Operator& account, const QLocale& locale = QLocale());

    QString title;
    QString line;  // client · platform · Agent version
    QString state; // "Revoked", "Online" or "Offline"
    bool online = false; // symbol and colour of the state follow this alone

    Action useAsProbeTarget;
    Action runDiagnostics;
    Action requestSupport;
    Action requestAgentUpdate;

    QList<Row> details;
    std::optional<Row> agentUpdate;
    std::optional<UpdateNotice> updateNotice;
    std::optional<QList<Row>> telemetry;
    std::optional<QString> lastSummary;
};

// Every word with its first letter in capitals and the rest in lower case.
QString capitalisedWords(const QString& text);

} // namespace ov
