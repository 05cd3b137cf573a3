/*
 * Decides what a piece of text or an enrolled device stands for: This Mac, a remote host with or
 * without an SSH account, or a managed device. The text constructor does the parsing, and the
 * device constructor runs it on the device's own names to find a usable host. resolve() puts both
 * together, trying a selected ID first, then the text, then the device names. Failures leave as
 * OVError::invalid with a sentence for the user.
 */
#include "targets/ProbeTarget.h"

#include "service/OVError.h"

#include <QRegularExpression>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace ov {

namespace {

const QString parseMessage = QStringLiteral("Enter a PC name, FQDN, IP address, or an SSH target such as user@example.com.");
const QString unknownNameMessage =
    QStringLiteral("Enter a PC name, FQDN, IP address, SSH target, or the exact name of an enrolled device.");
const QString ambiguousMessage = QStringLiteral("More than one managed device has that name. Select it in Managed Devices.");
const QString unavailableMessage =
    QStringLiteral("The selected enrollment is unavailable. Refresh Managed Devices and select it again.");

constexpr qsizetype hostByteLimit = 254;

// Dot-separated labels of letters, digits, '_' and '-' (not at either end of
// a label), with an optional final dot. Anchored on the whole text, so a line
// break before the end never passes.
const QRegularExpression& hostNamePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(?:[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\.)*[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\.?")));
    return pattern;
}

bool isIPv6Literal(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // inet_pton stops at the first NUL, so without this check "::1" followed by a NUL and more
    // text would pass as "::1".
    if (bytes.contains('\0'))
        return false;
    in6_addr address{};
    return inet_pton(AF_INET6, bytes.constData(), &address) == 1;
}

bool acceptedHost(const QString& host)
{
    if (host.toUtf8().size() <= hostByteLimit && hostNamePattern().match(host).hasMatch())
        return true;
    return isIPv6Literal(host);
}

// A device name or the typed text as names are compared.
QString normalizedName(const QString& text)
{
    QString normalized = text.trimmed();
    // The typographic apostrophe becomes the plain one, so a device named with either form is
    // found by typing the other.
    normalized.replace(QChar(0x2019), QChar(u'\''));
    return normalized;
}

} // namespace

ProbeTarget::ProbeTarget(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Has to come before the host check, which would refuse the blank in "This Mac".
    if (trimmed.compare(QStringLiteral("This Mac"), Qt::CaseInsensitive) == 0) {
        value_ = Local{};
        return;
    }

    if (trimmed.contains(u'@')) {
        // Empty parts are kept so that they count: "a@@b" gives three pieces and is refused, and
        // "admin@mac01:" hands MacSSHTarget an empty port, which it refuses, instead of falling
        // back to 22.
        const QStringList atPieces = trimmed.split(u'@', Qt::KeepEmptyParts);
        if (atPieces.size() != 2)
            throw OVError::invalid(parseMessage);
        const QStringList colonPieces = atPieces[1].split(u':', Qt::KeepEmptyParts);
        if (colonPieces.size() > 2)
            throw OVError::invalid(parseMessage);
        MacSSHTarget ssh(colonPieces[0], atPieces[0], colonPieces.size() == 2 ? colonPieces[1] : QStringLiteral("22"));
        // Copied out before ssh is moved into the same Remote.
        QString host = ssh.host();
        value_ = Remote{std::move(host), std::move(ssh)};
        return;
    }

    QString host = trimmed;
    // Brackets come off whatever they enclose, so "[pc01]" is read as pc01. "[]" leaves an empty
    // host, which is refused below.
    if (host.startsWith(u'[') && host.endsWith(u']') && host.size() >= 2)
        host = host.mid(1, host.size() - 2);
    if (!acceptedHost(host))
        throw OVError::invalid(parseMessage);
    value_ = Remote{std::move(host), std::nullopt};
}

ProbeTarget::ProbeTarget(const FleetDevice& managedDevice)
{
    std::optional<QString> host;
    QList<QString> candidates;
    if (managedDevice.hostname)
        candidates.append(*managedDevice.hostname);
    candidates.append(managedDevice.name);
    for (const QString& candidate : candidates) {
        try {
            const ProbeTarget parsed(candidate);
            // A name that parses as This Mac or as user@host is passed over: an enrolled device
            // called "This Mac" must not turn into the local machine.
            if (const Remote* remote = parsed.remote(); remote && !remote->ssh) {
                host = remote->host;
                break;
            }
        } catch (const OVError&) {
            // Not a usable host; try the next candidate.
        }
    }

    QString label;
    // A Windows device goes by its network name: "Front Desk" with the hostname PC01 is labelled
    // PC01. Other devices go by their own name, then by the host, and last by the ID, so the label
    // does not depend on a name being set.
    if (managedDevice.platform == FleetDevice::windowsPlatform && host) {
        label = *host;
    } else {
        label = managedDevice.name.trimmed();
        if (label.isEmpty())
            label = host ? *host : managedDevice.id.raw();
    }
    value_ = Managed{managedDevice.id, std::move(label), std::move(host)};
}

ProbeTarget ProbeTarget::resolve(const QString& text, const QList<FleetDevice>& devices,
                                 const std::optional<Identifier>& selectedID)
{
    // A selected ID settles the matter and the text is not read. If the device is gone or revoked
    // this throws rather than falling back to the text, which might name another machine.
    if (selectedID) {
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const FleetDevice& device) {
            return device.id == *selectedID && !device.revoked;
        });
        if (it == devices.end())
            throw OVError::invalid(unavailableMessage);
        return ProbeTarget(*it);
    }

    try {
        // Text that parses is taken as a host without a look at the devices, so "PC01" gives a
        // Remote even when a device of that name is enrolled. Names are compared just for text
        // that fails to parse, such as "Front Desk PC".
        return ProbeTarget(text);
    } catch (const OVError&) {
        const QString wanted = normalizedName(text);
        // Blank text keeps the parse error instead of being compared with device names.
        if (wanted.isEmpty())
            throw;
        const auto matches = [&](const QString& name) {
            return normalizedName(name).compare(wanted, Qt::CaseInsensitive) == 0;
        };
        const FleetDevice* found = nullptr;
        for (const FleetDevice& device : devices) {
            if (device.revoked)
                continue;
            if (!matches(device.name) && !(device.hostname && matches(*device.hostname)))
                continue;
            // The loop runs on after the first hit so that a second one is noticed. A device whose
            // name and hostname both match counts once.
            if (found)
                throw OVError::invalid(ambiguousMessage);
            found = &device;
        }
        if (!found)
            throw OVError::invalid(unknownNameMessage);
        return ProbeTarget(*found);
    }
}

QString ProbeTarget::label() const
{
    // The SSH label, such as admin@mac01:2222, can be typed back into the target field and gives
    // the same target.
    if (const Remote* r = remote())
        return r->ssh ? r->ssh->label() : r->host;
    if (const Managed* m = managed())
        return m->label;
    return QStringLiteral("This Mac");
}

std::optional<Identifier> ProbeTarget::managedID() const
{
    if (const Managed* m = managed())
        return m->id;
    return std::nullopt;
}

std::optional<MacSSHTarget> ProbeTarget::ssh() const
{
    if (const Remote* r = remote())
        return r->ssh;
    return std::nullopt;
}

} // namespace ov
