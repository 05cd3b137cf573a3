/*
 * Turns the linked list from getifaddrs() into Qt values, one item per entry, so an interface with
 * several addresses occurs several times.
 */
#include "platform/InterfaceList.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

namespace ov {

namespace {

class SystemInterfaceList final : public InterfaceList {
public:
    std::optional<QList<InterfaceAddress>> addresses() const override
    {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return std::nullopt;
        QList<InterfaceAddress> entries;
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            InterfaceAddress item;
            item.name = QString::fromLocal8Bit(entry->ifa_name ? entry->ifa_name : "");
            item.up = (entry->ifa_flags & IFF_UP) != 0;
            const sockaddr* address = entry->ifa_addr;
            // An entry may have no address, and other families lay theirs out differently; both
            // are listed with name and flag alone.
            if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
                const socklen_t length = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
                char host[NI_MAXHOST] = {};
                // NI_NUMERICHOST gives the number itself, without a name lookup.
                if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
                    item.address = QString::fromLatin1(host);
            }
            entries << item;
        }
        // The items hold copies of the texts, so the list can go.
        freeifaddrs(list);
        return entries;
    }
};

} // namespace

const InterfaceList& InterfaceList::system()
{
    static const SystemInterfaceList list;
    return list;
}

} // namespace ov
