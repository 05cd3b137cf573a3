/*
 * Collects one diagnostics page, from this Mac or from an SSH target. read() is the entry: with a
 * target it hands everything to remote(), otherwise a short-lived Page builds the blocks one after
 * another. Page takes the system's figures, folders and tools from LocalSources, so replacing
 * those sources redirects the readers. Problems of a single tool stay inside its block, while a
 * requested stop discards the whole reading by throwing Cancelled.
 */
#include "collect/mac/LocalDiagnosticsRead.h"

#include "collect/mac/CommandRunner.h"
#include "collect/mac/LocalDiagnosticsApplications.h"
#include "collect/mac/LocalDiagnosticsCertificates.h"
#include "collect/mac/LocalDiagnosticsConnections.h"
#include "collect/mac/LocalDiagnosticsEventLogs.h"
#include "collect/mac/LocalDiagnosticsGroups.h"
#include "collect/mac/LocalDiagnosticsInterfaces.h"
#include "collect/mac/LocalDiagnosticsMonitoredServices.h"
#include "collect/mac/LocalDiagnosticsPrinters.h"
#include "collect/mac/LocalDiagnosticsProcesses.h"
#include "collect/mac/LocalDiagnosticsProfiles.h"
#include "collect/mac/LocalDiagnosticsRemote.h"
#include "collect/mac/LocalDiagnosticsRoutes.h"
#include "collect/mac/LocalDiagnosticsServices.h"
#include "collect/mac/LocalDiagnosticsStorage.h"
#include "collect/mac/LocalDiagnosticsVolumes.h"
#include "collect/mac/SystemInformation.h"
#include "diagnostics/model/WarrantyIdentity.h"
#include "platform/Error.h"
#include "platform/Formatters.h"
#include "platform/Text.h"

#include <QLocale>

#include <algorithm>

#include <unistd.h>

namespace ov::LocalDiagnostics {

namespace {

using namespace std::chrono_literals;

// These limits bound the work and the size of a page: folders measured, variables listed, and
// characters shown per variable value.
constexpr qsizetype storageFolderLimit = 8;
constexpr qsizetype environmentLimit = 150;
constexpr qsizetype environmentValueLength = 256;

DiagnosticBlock fieldsBlock(const QString& title, QList<DiagnosticField> fields)
{
    DiagnosticBlock block;
    block.title = title;
    block.fields = std::move(fields);
    return block;
}

// Takes the unsigned sizes of the host figures; they are brought into the signed 64-bit range
// before formatting, so a huge value cannot turn negative.
QString fileBytes(quint64 bytes)
{
    return format::byteCount(format::cappedToInt64(bytes), format::ByteCountStyle::file);
}

// Collects the blocks of one page of This Mac, one after another.
class Page {
public:
    // Options and sources are kept as references and must outlive the Page; read() meets this by
    // using the Page within a single expression. The stop token is held by value.
    Page(const ScanOptions& options, std::stop_token stop, const LocalSources& sources)
        : options_(options), stop_(std::move(stop)), s_(sources)
    {
    }

    // Braced lists are evaluated from left to right, so the blocks are collected one after another
    // in the order in which they are shown. Reordering a list changes both.
    QList<DiagnosticBlock> collect(DiagnosticPage page)
    {
        switch (page) {
        case DiagnosticPage::dashboard:
            return dashboard();
        case DiagnosticPage::storage:
            return storage();
        case DiagnosticPage::network:
            return {interfaces(*s_.interfaces), routes(stop_, s_.root), connections(stop_, s_.root),
                    tool("Default Route", "/sbin/route", {"-n", "get", "default"}),
                    tool("DNS Configuration", "/usr/sbin/scutil", {"--dns"}),
                    tool("System Proxy Configuration", "/usr/sbin/scutil", {"--proxy"})};
        case DiagnosticPage::identity:
            return {identityBlock(), groups(stop_, s_.root),
                    tool("Directory Search Policy", "/usr/bin/dscl", {"/Search", "-read", "/", "SearchPolicy"})};
        case DiagnosticPage::certificates:
            return {services(stop_, s_.root), environmentBlock(s_.environment),
                    LocalDiagnostics::certificates(QStringLiteral("Machine Certificates"),
                                                   QStringLiteral("/Library/Keychains/System.keychain"), stop_, s_.root),
                    LocalDiagnostics::certificates(QStringLiteral("Logged-on User Certificates"),
                                                   s_.home + QStringLiteral("/Library/Keychains/login.keychain-db"),
                                                   stop_, s_.root)};
        case DiagnosticPage::logs:
            return {eventLogs(options_.logMinutes, stop_, s_.root)};
        case DiagnosticPage::hardware:
            // The tool is told to give up after 8, below the 12 allowed for the run, so it can
            // still end by itself and print what it has.
            return {tool("Hardware and Displays", "/usr/sbin/system_profiler",
                         {"-detailLevel", "mini", "-timeout", "8", "SPHardwareDataType", "SPDisplaysDataType"}, 12),
                    tool("System Extensions", "/usr/bin/systemextensionsctl", {"list"}),
                    WarrantyIdentity::macBlock(
                        tool("Mac Serial Number", "/usr/sbin/ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"}))};
        case DiagnosticPage::software:
            return {applications(s_.root, s_.home),
                    tool("Installed Installer Receipts", "/usr/sbin/pkgutil", {"--pkgs"})};
        case DiagnosticPage::resources:
            // The flag picks network mounts, the same selection that storage() shows under another
            // title.
            return {printers(stop_, s_.root), mounts(true, QStringLiteral("Mapped Drives"), *s_.mounts),
                    tool("Active SMB Connections", "/usr/bin/smbutil", {"statshares", "-a"})};
        case DiagnosticPage::profiles:
            return LocalDiagnostics::profiles(stop_, s_.root, s_.loginName);
        case DiagnosticPage::performance:
            return performance();
        case DiagnosticPage::health:
            return {tool("System Integrity Protection", "/usr/bin/csrutil", {"status"}),
                    tool("FileVault", "/usr/bin/fdesetup", {"status"}),
                    tool("Gatekeeper", "/usr/sbin/spctl", {"--status"}),
                    tool("Software Update History", "/usr/sbin/softwareupdate", {"--history"}, 7, 70)};
        }
        // Reached only for a value outside the enumeration. The switch has no default, so a
        // compiler can warn when a new page is not handled.
        return {};
    }

private:
    // Shorthand for a plain tool block under the source root. A page may run several tools, so the
    // stop token is copied into each call and never moved away.
    DiagnosticBlock tool(const char* title, const char* path, std::initializer_list<const char*> arguments,
                         double timeout = 7, int lines = 500)
    {
        QStringList words;
        for (const char* argument : arguments)
            words << QString::fromUtf8(argument);
        return toolBlock(s_.root, QString::fromUtf8(title), QString::fromUtf8(path), words, stop_, timeout, lines);
    }

    QList<DiagnosticBlock> dashboard()
    {
        const HostStatistics& host = *s_.host;
        const DiagnosticBlock thisMac = fieldsBlock(
            QStringLiteral("This Mac"),
            {{QStringLiteral("Computer"), host::computerName()},
             {QStringLiteral("macOS"), host.operatingSystemVersion()},
             {QStringLiteral("Signed-in User"), s_.loginName},
             {QStringLiteral("Uptime"), SystemInformation::uptimeDisplay(host.secondsSinceBoot())},
             {QStringLiteral("Processor Count"), QString::number(host.processorCount())},
             {QStringLiteral("Installed Memory"), fileBytes(host.physicalMemory())}});
        // The first block comes from the host figures alone, so it is filled even when `sysctl`
        // fails.
        return {thisMac, tool("System Identity", "/usr/sbin/sysctl", {"hw.model", "kern.osversion"})};
    }

    QList<DiagnosticBlock> storage()
    {
        const DiagnosticBlock disks = mounts(false, std::nullopt, *s_.mounts);
        const DiagnosticBlock network = mounts(true, QStringLiteral("Network Storage"), *s_.mounts);
        QList<DiagnosticBlock> folders;
        // Paths after the eighth are left out without a message. The folders are measured in turn,
        // each with the same stop token.
        for (const QString& path : options_.storagePaths.mid(0, storageFolderLimit))
            folders << folderUsage(path, stop_, *s_.files, *s_.clock);

        DiagnosticBlock cloud;
        cloud.title = QStringLiteral("Cloud Storage Cache");
        cloud.issue = QStringLiteral(
            "Select specific cloud folders under Settings \u2192 Storage Profiles to measure locally allocated files.");

        // The readouts come first on the page but are computed from the disk, network and folder
        // blocks, which therefore have to exist before this line. The folder blocks follow at the
        // end, after the cloud hint.
        QList<DiagnosticBlock> blocks{storageReadouts(disks, network, folders, false, s_.home), disks, network, cloud};
        blocks << folders;
        return blocks;
    }

    DiagnosticBlock identityBlock() const
    {
        // The names come from the sources, but both IDs are those of the running process, whatever
        // the sources say.
        return fieldsBlock(QStringLiteral("Logged-on User / Directory Object"),
                           {{QStringLiteral("Short Name"), s_.loginName},
                            {QStringLiteral("Full Name"), s_.fullName},
                            {QStringLiteral("User ID"), QString::number(::getuid())},
                            {QStringLiteral("Primary Group ID"), QString::number(::getgid())}});
    }

    QList<DiagnosticBlock> performance()
    {
        // The first reading only primes the processor counters; the second
        // gives the use over the pause.
        SystemInformation information(*s_.host, *s_.mounts);
        information.telemetry();
        // An interrupted pause ends the page at once: a second reading taken too early would not
        // cover the interval, and none of the page's tools has been started yet.
        if (!s_.clock->sleepFor(stop_, 300ms))
            throw Cancelled();
        const Telemetry telemetry = information.telemetry();

        QList<DiagnosticField> fields{
            {QStringLiteral("System Uptime"), SystemInformation::uptimeDisplay(telemetry.uptime)},
            {QStringLiteral("Available Memory"), fileBytes(telemetry.freeMemory)},
            {QStringLiteral("Installed Memory"), fileBytes(telemetry.totalMemory)},
        };
        // The processor figure may be missing even after two readings; the field is then left out
        // and no zero is shown. Otherwise it has one decimal in the user's number format, so 12.34
        // appears as "12.3%" or "12,3%".
        if (telemetry.cpuPercent)
            fields << DiagnosticField{QStringLiteral("CPU Use"),
                                      QLocale().toString(*telemetry.cpuPercent, 'f', 1) + u'%'};

        return {fieldsBlock(QStringLiteral("Performance Summary"), fields), processes(stop_, s_.root),
                tool("Battery and Power Source", "/usr/bin/pmset", {"-g", "batt"}),
                tool("Power Settings by Source", "/usr/bin/pmset", {"-g", "custom"}),
                monitoredServices(options_.serviceLabels, stop_, s_.root)};
    }

    const ScanOptions& options_;
    std::stop_token stop_;
    const LocalSources& s_;
};

} // namespace

LocalReading read(DiagnosticPage page, const ScanOptions& options, const std::optional<MacSSHTarget>& target,
                  std::stop_token stop, const LocalSources& sources)
{
    // None of the local sources is used for a target except the ssh program and the clock.
    if (target)
        return remote(page, options, *target, std::move(stop), sources.ssh, *sources.clock);

    // The token is passed as a copy because it is asked again below.
    QList<DiagnosticBlock> blocks = Page(options, stop, sources).collect(page);
    // Tools cut short by a stop may have left partial blocks or issues behind, so the whole result
    // is thrown away and not returned as a reading.
    if (stop.stop_requested())
        throw Cancelled();
    LocalReading reading;
    reading.page = page;
    // Taken after collection, so the time marks the end of the run and not its start.
    reading.collectedAt = sources.clock->currentDateTime();
    reading.blocks = std::move(blocks);
    return reading;
}

DiagnosticBlock environmentBlock(const QProcessEnvironment& environment)
{
    // A list of what may be shown, not of what is hidden: a variable nobody thought of is redacted
    // by default. The comparison is case-sensitive.
    static const QStringList shown{QStringLiteral("LANG"), QStringLiteral("LC_ALL"), QStringLiteral("SHELL"),
                                   QStringLiteral("LOGNAME"), QStringLiteral("USER")};
    QStringList names = environment.keys();
    // UTF-8 byte order is code point order.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });

    DiagnosticBlock block;
    block.title = QStringLiteral("Logged-on User Environment");
    // Cut after sorting, so the same environment gives the same 150 names each time.
    for (const QString& name : names.mid(0, environmentLimit)) {
        // The length is counted in graphemes, so a letter and its combining accent are not
        // separated at the cut.
        const QString value = shown.contains(name)
                                  ? text::graphemePrefix(environment.value(name), environmentValueLength)
                                  : QStringLiteral("[REDACTED]");
        block.fields << DiagnosticField{name, value};
    }
    return block;
}

} // namespace ov::LocalDiagnostics
