/*
 * Collects a page from another Mac by running its command-line tools over SSH. remote() runs the
 * commands of the page in turn through sshBlock and keeps most results as raw tool blocks. Uptime,
 * adapters and volumes are parsed further by remoteUptime, remoteAdapters and remoteVolumes. Each
 * of these has a way out when the text does not fit: an issue for uptime, and the raw output for
 * the other two.
 */
#include "collect/mac/LocalDiagnosticsRemote.h"

#include "collect/mac/CommandRunner.h"
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "collect/mac/SystemInformation.h"
#include "diagnostics/model/WarrantyIdentity.h"
#include "platform/Error.h"
#include "platform/Formatters.h"

#include <QRegularExpression>

#include <algorithm>

namespace ov::LocalDiagnostics {

namespace {

// The largest block count whose byte count (× 1024) fits in 64 bits.
constexpr quint64 blockCountLimit = 18'014'398'509'481'983ULL;

std::optional<double> decimalNumber(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

// Reads an unsigned decimal number strictly: no sign, blank, separator or unit. Anything else
// gives nullopt, which makes remoteVolumes drop the line.
std::optional<quint64> blockCount(const QString& text)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer text is refused
    // before the loop.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Twenty digits can still be too large, for example 99999999999999999999, so each step is
        // checked for overflow.
        if (__builtin_mul_overflow(value, 10ULL, &value) || __builtin_add_overflow(value, quint64(c.unicode() - u'0'), &value))
            return std::nullopt;
    }
    // The limit is 2^54 - 1. One block more, times 1024, would be exactly 2^64 and wrap to 0 in
    // fileSize.
    if (value > blockCountLimit)
        return std::nullopt;
    return value;
}

// Expects a count accepted by blockCount; only its upper limit keeps the multiplication from
// wrapping.
QString fileSize(quint64 blocks)
{
    return format::byteCount(format::cappedToInt64(blocks * 1024), format::ByteCountStyle::file);
}

DiagnosticBlock titled(const QString& title)
{
    DiagnosticBlock block;
    block.title = title;
    return block;
}

} // namespace

// Expects two lines: the boot time as `sysctl` prints it, and the current time in seconds. "{ sec
// = 1700000000, usec = 5 }" followed by "1700003600" gives an uptime of 3600 seconds. Both figures
// come from the host, so the clock of this Mac plays no part.
DiagnosticBlock remoteUptime(const DiagnosticBlock& run)
{
    DiagnosticBlock block = titled(QStringLiteral("Uptime"));
    const QStringList lines = detailLines(run.detail.value_or(QString()));
    if (lines.size() == 2) {
        const std::optional<double> now = decimalNumber(lines.at(1));
        // "usec = " holds the same text, but it stands later in the line and indexOf returns the
        // first match.
        const qsizetype marker = lines.at(0).indexOf(QStringLiteral("sec = "));
        if (now && marker >= 0) {
            // 6 is the length of "sec = ", so start is the first digit.
            const qsizetype start = marker + 6;
            qsizetype end = start;
            while (end < lines.at(0).size() && lines.at(0).at(end) >= u'0' && lines.at(0).at(end) <= u'9')
                ++end;
            if (end > start) {
                const double boot = lines.at(0).mid(start, end - start).toDouble();
                // A boot time after the current time would give a negative uptime; it is treated
                // like unreadable output.
                if (boot <= *now) {
                    block.fields = {{QStringLiteral("Uptime"), SystemInformation::uptimeDisplay(*now - boot)}};
                    return block;
                }
            }
        }
    }
    // The reason given by the run itself goes before the general message, which is left for output
    // that arrived but could not be used.
    block.issue = run.issue.value_or(QStringLiteral("The host did not return a usable boot time."));
    return block;
}

// Builds one row per adapter from `ifconfig -a`, in the order printed. Adapters without an address
// keep a row with an empty cell, unlike in the local table. Returns nullopt when there is no
// output or no adapter in it, and the caller then shows the raw block.
std::optional<DiagnosticBlock> remoteAdapters(const DiagnosticBlock& interfaces)
{
    if (!interfaces.detail)
        return std::nullopt;
    QList<QStringList> rows;
    for (const QString& line : detailLines(*interfaces.detail)) {
        // A header such as "en0: flags=8863<UP,BROADCAST>" starts in the first column; the details
        // of that adapter follow indented. Reading the first character requires that no line is
        // empty.
        if (!line.at(0).isSpace() && line.contains(u':')) {
            // The delimiters are part of the search so that a longer flag name ending in UP does
            // not match. Without a match the status is a dash, not "Down".
            const bool up = line.contains(QStringLiteral("<UP,")) || line.contains(QStringLiteral(",UP,"));
            rows << QStringList{line.left(line.indexOf(u':')), up ? QStringLiteral("Up") : QStringLiteral("—"),
                                QString()};
            continue;
        }
        // Details before the first header belong to no adapter, and rows.last() below needs a row.
        if (rows.isEmpty())
            continue;
        const QStringList words = whitespacePieces(line);
        if (words.size() >= 2 && (words.at(0) == u"inet" || words.at(0) == u"inet6")) {
            // A reference into the newest row, so the address is appended in place. Several
            // addresses end up joined by ", ".
            QString& addresses = rows.last()[2];
            if (!addresses.isEmpty())
                addresses += QStringLiteral(", ");
            addresses += words.at(1);
        }
    }
    if (rows.isEmpty())
        return std::nullopt;
    DiagnosticBlock block = titled(QStringLiteral("Adapters / IP Configuration"));
    // The raw text and any issue stay with the table, so nothing the tool reported is lost by
    // parsing.
    block.detail = interfaces.detail;
    block.issue = interfaces.issue;
    block.table = DiagnosticTable{{QStringLiteral("Adapter"), QStringLiteral("Status"), QStringLiteral("IP Address")},
                                  rows};
    return block;
}

// Splits the output of `df -P -k` into local disks and network storage, with readouts computed
// from both in front. When no line can be used, the unparsed block follows the readouts in place
// of the two tables.
QList<DiagnosticBlock> remoteVolumes(const DiagnosticBlock& mounted)
{
    DiagnosticBlock disks = titled(QStringLiteral("Local Disks"));
    DiagnosticBlock network = titled(QStringLiteral("Network Storage"));
    QList<QStringList> diskRows;
    QList<QStringList> networkRows;
    for (const QString& line : detailLines(mounted.detail.value_or(QString()))) {
        // Five words and the mount point, which may hold blanks; the column
        // padding before it is not part of it.
        const QStringList pieces = whitespacePieces(line, 6);
        // The header also yields six pieces, "Mounted on" being the last. It is dropped further
        // down because "1024-blocks" is not a number.
        if (pieces.size() != 6)
            continue;
        const std::optional<quint64> total = blockCount(pieces.at(1));
        const std::optional<quint64> used = blockCount(pieces.at(2));
        const std::optional<quint64> available = blockCount(pieces.at(3));
        // A total of 0, as pseudo file systems report, is skipped; it would also be the divisor of
        // the percentage below.
        if (!total || !used || !available || *total < 1)
            continue;
        const QString& device = pieces.at(0);
        // Seven cells that have to match mountTableColumns(). The last is the free share, worked
        // out from the counts and not taken from the tool's capacity column: 250 available of 1000
        // blocks gives "25.0%".
        const QStringList row{pieces.at(5),
                              device,
                              QStringLiteral("—"),
                              fileSize(*total),
                              fileSize(*used),
                              fileSize(*available),
                              QString::asprintf("%.1f%%", double(*available) * 100.0 / double(*total))};
        // SMB devices look like "//user@server/share" and NFS ones like "server:/export";
        // everything else counts as a local disk.
        if (device.startsWith(QStringLiteral("//")) || device.contains(QStringLiteral(":/")))
            networkRows << row;
        else
            diskRows << row;
    }
    if (diskRows.isEmpty() && networkRows.isEmpty())
        return {storageReadouts(disks, network, {}, true), mounted};
    // Both tables are set once either has rows, so one of them may be empty.
    disks.table = DiagnosticTable{mountTableColumns(), diskRows};
    network.table = DiagnosticTable{mountTableColumns(), networkRows};
    return {storageReadouts(disks, network, {}, true), disks, network};
}

LocalReading remote(DiagnosticPage page, const ScanOptions& options, const MacSSHTarget& target,
                    std::stop_token stop, const QString& ssh, const Clock& clock)
{
    QList<DiagnosticBlock> blocks;
    // Runs one command and returns its block for further parsing, whereas add() appends it as it
    // is. Both capture by reference and are used only within this call. The token is copied for
    // each run because it is checked again at the end.
    const auto run = [&](const QString& title, const QStringList& words, double timeout = 10) {
        return sshBlock(target, title, words, stop, timeout, ssh);
    };
    const auto add = [&](const QString& title, const QStringList& words, double timeout = 10) {
        blocks << run(title, words, timeout);
    };
    // One shell runs both commands, which keeps the two times close together. With && the date is
    // printed only if the boot time could be read, so a failure cannot pass for the expected two
    // lines.
    const auto uptime = [&] {
        blocks << remoteUptime(run(QStringLiteral("Uptime"),
                                   {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                    QStringLiteral("/usr/sbin/sysctl -n kern.boottime && /bin/date +%s")}));
    };

    switch (page) {
    case DiagnosticPage::dashboard: {
        DiagnosticBlock identity = titled(QStringLiteral("SSH Target"));
        identity.fields = {{QStringLiteral("Host"), target.host()},
                           {QStringLiteral("User"), target.user()},
                           {QStringLiteral("Port"), QString::number(target.port())}};
        blocks << identity;
        add(QStringLiteral("Operating System"), {QStringLiteral("/usr/bin/sw_vers")});
        add(QStringLiteral("Hardware Model"),
            {QStringLiteral("/usr/sbin/sysctl"), QStringLiteral("hw.model"), QStringLiteral("hw.memsize")});
        uptime();
        break;
    }
    case DiagnosticPage::storage:
        // Appends the returned blocks one by one, since remoteVolumes gives a list.
        blocks << remoteVolumes(
            run(QStringLiteral("Mounted Volumes"), {QStringLiteral("/bin/df"), QStringLiteral("-P"), QStringLiteral("-k")}));
        break;
    case DiagnosticPage::network: {
        const DiagnosticBlock interfaces =
            run(QStringLiteral("Network Interfaces"), {QStringLiteral("/sbin/ifconfig"), QStringLiteral("-a")});
        // Falls back to the plain `ifconfig` block when no adapter was recognised.
        blocks << remoteAdapters(interfaces).value_or(interfaces);
        add(QStringLiteral("Routing Tables"), {QStringLiteral("/usr/sbin/netstat"), QStringLiteral("-rn")});
        add(QStringLiteral("TCP and UDP Endpoints"), {QStringLiteral("/usr/sbin/netstat"), QStringLiteral("-an")});
        add(QStringLiteral("DNS Configuration"), {QStringLiteral("/usr/sbin/scutil"), QStringLiteral("--dns")});
        break;
    }
    case DiagnosticPage::identity:
        add(QStringLiteral("SSH User and Groups"), {QStringLiteral("/usr/bin/id")});
        add(QStringLiteral("Directory Search Policy"), {QStringLiteral("/usr/bin/dscl"), QStringLiteral("/Search"),
                                                        QStringLiteral("-read"), QStringLiteral("/"),
                                                        QStringLiteral("SearchPolicy")});
        break;
    case DiagnosticPage::certificates:
        add(QStringLiteral("System Keychain Certificates"),
            {QStringLiteral("/usr/bin/security"), QStringLiteral("find-certificate"), QStringLiteral("-a"),
             QStringLiteral("-Z"), QStringLiteral("/Library/Keychains/System.keychain")});
        break;
    case DiagnosticPage::logs: {
        // Held to the range before use, so title and query name the same span: 0 becomes 5 and 500
        // becomes 120.
        const int minutes = std::clamp(options.logMinutes, 5, 120);
        add(QStringLiteral("Unified Log Errors and Faults \u00b7 Last %1 min").arg(minutes),
            {QStringLiteral("/usr/bin/log"), QStringLiteral("show"), QStringLiteral("--last"),
             QString::number(minutes) + u'm', QStringLiteral("--style"), QStringLiteral("compact"),
             QStringLiteral("--predicate"), QStringLiteral("messageType == error OR messageType == fault")},
            30);
        break;
    }
    case DiagnosticPage::hardware:
        // As on this Mac, the tool's own limit of 8 lies below that of the run, here 14.
        add(QStringLiteral("Hardware and Displays"),
            {QStringLiteral("/usr/sbin/system_profiler"), QStringLiteral("-detailLevel"), QStringLiteral("mini"),
             QStringLiteral("-timeout"), QStringLiteral("8"), QStringLiteral("SPHardwareDataType"),
             QStringLiteral("SPDisplaysDataType")},
            14);
        add(QStringLiteral("System Extensions"), {QStringLiteral("/usr/bin/systemextensionsctl"), QStringLiteral("list")});
        blocks << WarrantyIdentity::macBlock(
            run(QStringLiteral("Mac Serial Number"), {QStringLiteral("/usr/sbin/ioreg"), QStringLiteral("-rd1"),
                                                      QStringLiteral("-c"), QStringLiteral("IOPlatformExpertDevice")}));
        break;
    case DiagnosticPage::software:
        add(QStringLiteral("System and Shared Applications"),
            {QStringLiteral("/bin/ls"), QStringLiteral("-1"), QStringLiteral("/Applications"),
             QStringLiteral("/System/Applications")});
        add(QStringLiteral("Installed Installer Receipts"), {QStringLiteral("/usr/sbin/pkgutil"), QStringLiteral("--pkgs")});
        break;
    case DiagnosticPage::resources:
        add(QStringLiteral("Mounted Resources"), {QStringLiteral("/sbin/mount")});
        add(QStringLiteral("Configured Printers"), {QStringLiteral("/usr/bin/lpstat"), QStringLiteral("-p")});
        add(QStringLiteral("SMB Shares"),
            {QStringLiteral("/usr/bin/smbutil"), QStringLiteral("statshares"), QStringLiteral("-a")});
        break;
    case DiagnosticPage::profiles:
        add(QStringLiteral("Local Accounts and IDs"), {QStringLiteral("/usr/bin/dscl"), QStringLiteral("."),
                                                       QStringLiteral("-list"), QStringLiteral("/Users"),
                                                       QStringLiteral("UniqueID")});
        break;
    case DiagnosticPage::performance:
        uptime();
        add(QStringLiteral("System Load"), {QStringLiteral("/usr/bin/uptime")});
        add(QStringLiteral("Memory Statistics"), {QStringLiteral("/usr/bin/vm_stat")});
        add(QStringLiteral("Battery and Power Source"),
            {QStringLiteral("/usr/bin/pmset"), QStringLiteral("-g"), QStringLiteral("batt")});
        add(QStringLiteral("Power Settings by Source"),
            {QStringLiteral("/usr/bin/pmset"), QStringLiteral("-g"), QStringLiteral("custom")});
        // Raw list without a look at the configured labels: it describes the SSH login session,
        // not the desktop session of a user on that Mac.
        add(QStringLiteral("Services in the SSH Login Session"), {QStringLiteral("/bin/launchctl"), QStringLiteral("list")});
        break;
    case DiagnosticPage::health:
        add(QStringLiteral("System Integrity Protection"), {QStringLiteral("/usr/bin/csrutil"), QStringLiteral("status")});
        add(QStringLiteral("FileVault"), {QStringLiteral("/usr/bin/fdesetup"), QStringLiteral("status")});
        add(QStringLiteral("Gatekeeper"), {QStringLiteral("/usr/sbin/spctl"), QStringLiteral("--status")});
        add(QStringLiteral("Software Update History"),
            {QStringLiteral("/usr/sbin/softwareupdate"), QStringLiteral("--history")});
        break;
    }

    // Asked once after all commands of the page. Blocks gathered up to then are dropped, since a
    // stopped run may have left them incomplete.
    if (stop.stop_requested())
        throw Cancelled();
    // The time is that of the clock handed in, not of the target, and is taken after the last
    // command.
    return LocalReading{page, clock.currentDateTime(), blocks};
}

} // namespace ov::LocalDiagnostics
