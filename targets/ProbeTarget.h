#pragma once

#include "targets/MacSSHTarget.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace ov {

// What the workspace works on: a host on the network (optionally with an SSH
// account on a Mac), a device enrolled with the management service, or This
// Mac. Two targets are equal when they are the same case with equal values.
class ProbeTarget {
public:
    struct Remote {
        QString host;
        std::optional<MacSSHTarget> ssh;
        bool operator==(const Remote&) const = default;
    };
    struct Managed {
        Identifier id;
        QString label;
        // The device's network name, when one is usable.
        std::optional<QString> host;
        bool operator==(const Managed&) const = default;
    };
    struct Local {
        bool operator==(const Local&) const = default;
    };

    ProbeTarget(Remote remote) : value_(std::move(remote)) {}
    ProbeTarget(Managed managed) : value_(std::move(managed)) {}
    ProbeTarget(Local local) : value_(local) {}

    // The text of the target field: "This Mac" (any letter case), an SSH form
    // user@host[:port], or a host name or address (an IPv6 literal may be
    // bracketed). Throws OVError::invalid with the sentence for the user.
    explicit ProbeTarget(const QString& text);
    // The target of an enrolled device; never fails.
    explicit ProbeTarget(const FleetDevice& managedDevice);

    // The target field when Probe is pressed: the preselected enrollment when
    // there is one, else the parsed text, else the one enrolled device of that
    // exact name (letter case and apostrophe style aside).
    static ProbeTarget resolve(const QString& text, const QList<FleetDevice>& devices,
                               const std::optional<Identifier>& selectedID = std::nullopt);

    const std::variant<Remote, Managed, Local>& value() const { return value_; }
    const Remote* remote() const { return std::get_if<Remote>(&value_); }
    const Managed* managed() const { return std::get_if<Managed>(&value_); }
    bool isLocal() const { return std::holds_alternative<Local>(value_); }

    // What the window shows and remembers as the last target.
    QString label() const;
    std::optional<Identifier> managedID() const;
    // The SSH part of a remote target.
    std::optional<MacSSHTarget> ssh() const;

    bool operator==(const ProbeTarget&) const = default;

private:
    std::variant<Remote, Managed, Local> value_;
};

} // namespace ov
