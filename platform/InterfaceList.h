#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ov {

// One entry of the system's interface-address list.
struct InterfaceAddress {
    QString name;
    // The numeric host text of an IPv4 or IPv6 address ("192.0.2.7",
    // "fe80::1%en0"); absent when the entry has no address, has one of
    // another family, or its conversion failed.
    std::optional<QString> address;
    // The interface-up flag of the entry.
    bool up = false;
};

// The interface addresses of this machine. Production code uses
// InterfaceList::system(); tests hand in a fake.
class InterfaceList {
public:
    virtual ~InterfaceList() = default;

    // Every entry, in the system's order; nullopt when the list cannot be read.
    virtual std::optional<QList<InterfaceAddress>> addresses() const = 0;

    static const InterfaceList& system();
};

} // namespace ov
