#pragma once

#include "service/Identifier.h"
#include "service/Json.h"
#include "service/RemoteInput.h"
#include "service/ScreenAnnotation.h"

#include <QList>
#include <QString>

#include <optional>

namespace ov {

// A remote-support session as the management service reports it. Decoded
// only: the support viewer sends bodies it builds itself.
struct SessionState {
    // Display settings in force; also the reply of a settings change.
    struct Settings {
        qint64 displayRevision = 0;
        QString quality;
        QString monitor; // a monitor id, "primary" or "all"
        std::optional<qint64> revision;
        std::optional<bool> blockInput;

        static Settings decodeJson(const json::Object& o);
        bool operator==(const Settings&) const = default;
    };

    // What the remote host reports about itself. The viewer compares each new
    // report with the one it holds: every field, absent equal only to absent,
    // monitors element by element in order. Readers count a flag as set only
    // when it is explicitly true.
    struct Host {
        struct Monitor {
            QString id;
            QString name;
            std::optional<bool> primary;

            static Monitor decodeJson(const json::Object& o);
            bool operator==(const Monitor&) const = default;
        };

        QList<Monitor> monitors; // in the host's order
        std::optional<qint64> drawingTools;
        std::optional<bool> secondaryClick;
        std::optional<bool> pointerControl;
        std::optional<bool> grayscale;
        std::optional<QString> selectedMonitor; // id of the monitor being sent
        std::optional<QString> inputError;
        std::optional<bool> blockAllowed;
        std::optional<bool> blocked;
        std::optional<QString> blockError;

        static Host decodeJson(const json::Object& o);
        bool operator==(const Host&) const = default;
    };

    Identifier id;
    QString technicianName;
    QString companyName;
    QString reason;
    QString state;
    QString mode;
    double expires = 0; // the service's own value
    qint64 protocol = 0;
    bool unattended = false;
    std::optional<QString> viewerTicket;
    std::optional<QList<RemoteInput>> inputs;
    std::optional<QList<ScreenAnnotation>> annotations;
    Settings settings;
    std::optional<Host> host;

    // The session is over: `state` is exactly "ended" or "declined".
    bool terminal() const { return state == u"ended" || state == u"declined"; }

    static SessionState decodeJson(const json::Object& o);
};

} // namespace ov
