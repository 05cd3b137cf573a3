/*
 * Builds diagnostic readings for the view tests without running a real tool or asking a real PC.
 * For a Mac page, macReading() sets up recorded tool output and fake system sources and runs
 * LocalDiagnostics::read() on them. For a Windows page, windowsMembers() composes CLIXML from the
 * small clixml helpers, and windowsBlocks() wraps and compresses it before the payload reader
 * turns it into blocks. Both paths end in a LocalReading that carries the time the caller chose.
 */
#include "RecordedReadings.h"

#include "collect/mac/LocalDiagnosticsRead.h"
#include "collect/windows/WindowsDiagnosticPayload.h"
#include "collect_mac/FakePlatform.h"
#include "collect_windows/Gzip.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

namespace ov::test {

using namespace Qt::StringLiterals;

namespace {

// Answers with a fixed list in place of the machine's own adapters. There is one entry per
// address, so en0 appears twice, once for IPv4 and once for IPv6.
class Interfaces final : public InterfaceList {
public:
    std::optional<QList<InterfaceAddress>> addresses() const override
    {
        return QList<InterfaceAddress>{{u"en0"_s, u"192.168.1.20"_s, true},
                                       {u"en0"_s, u"fe80::1c2b:3aff:fe4d:9e10"_s, true},
                                       {u"utun3"_s, u"10.8.0.2"_s, true}};
    }
};

} // namespace

// Every source is a local object, and LocalSources holds plain pointers to most of them. That
// works because the read is finished before the function returns and the reading is handed back by
// value.
LocalReading macReading(DiagnosticPage page, const QDateTime& collectedAt)
{
    ToolRoot tools;
    // Registers a recorded output under a tool path together with its arguments. Both are needed,
    // as netstat and scutil are each registered twice and differ in their arguments alone.
    const auto add = [&](const char* path, QStringList arguments, const char* file) {
        tools.addTool(QString::fromUtf8(path), arguments, fixture(u"macos/"_s + QString::fromUtf8(file)));
    };
    add("/usr/sbin/netstat", {u"-rn"_s}, "netstat-rn.1.txt");
    add("/usr/sbin/netstat", {u"-an"_s, u"-p"_s, u"tcp"_s}, "netstat-an-p-tcp.handmade.txt");
    add("/sbin/route", {u"-n"_s, u"get"_s, u"default"_s}, "route-get-0.1.txt");
    add("/usr/sbin/scutil", {u"--dns"_s}, "scutil-dns.1.txt");
    add("/usr/sbin/scutil", {u"--proxy"_s}, "scutil-proxy.1.txt");
    add("/bin/launchctl", {u"list"_s}, "launchctl-list.1.txt");
    add("/usr/bin/id", {u"-Gn"_s}, "id-Gn.1.txt");
    // Short enough to stand here as text instead of in a fixture file.
    tools.addTool(u"/usr/sbin/sysctl"_s, {u"hw.model"_s, u"kern.osversion"_s},
                  "hw.model: MacBookPro18,3\nkern.osversion: 23C64\n");

    FakeHostStatistics host;
    FakeMountTable mounts;
    // Three APFS volumes and one SMB share, so that the storage page has local as well as network
    // mounts to read.
    mounts.entries = {
        {u"apfs"_s, u"/"_s, u"/dev/disk3s1s1"_s, 4096, 122'070'313, 61'035'156, true},
        {u"apfs"_s, u"/Volumes/Backup"_s, u"/dev/disk5s1"_s, 4096, 244'140'625, 200'000'000, true},
        {u"apfs"_s, u"/Volumes/Recovery"_s, u"/dev/disk3s3"_s, 4096, 1'000'000, 500'000, true},
        {u"smbfs"_s, u"/Volumes/Share"_s, u"//ada@nas/Share"_s, 4096, 244'140'625, 122'070'312, false},
    };
    FakeFileTree files;
    Interfaces interfaces;
    ManualClock clock(collectedAt);
    LocalDiagnostics::LocalSources sources;
    sources.root = tools.path();
    sources.host = &host;
    sources.mounts = &mounts;
    sources.interfaces = &interfaces;
    sources.files = &files;
    sources.clock = &clock;
    // Starts from an empty environment and adds LANG alone, so variables of the machine running
    // the tests cannot reach the reading. The fixed home, login name and full name below serve the
    // same end.
    sources.environment = QProcessEnvironment();
    sources.environment.insert(u"LANG"_s, u"C"_s);
    sources.home = u"/Users/tester"_s;
    sources.loginName = u"tester"_s;
    sources.fullName = u"Test User"_s;
    ScanOptions options;
    LocalReading reading = LocalDiagnostics::read(page, options, std::nullopt, {}, sources);
    // Sets the caller's time directly, so the result carries exactly that time whatever the read
    // put there.
    reading.collectedAt = collectedAt;
    return reading;
}

// Takes the whole way through the payload reader: the members are wrapped as CLIXML, compressed
// with gzip and then parsed, so a test sees blocks as the reader makes them.
QList<DiagnosticBlock> windowsBlocks(DiagnosticPage page, const QByteArray& members)
{
    return WindowsDiagnosticPayload::blocks(gzip(clixml(members)), page);
}

LocalReading windowsReading(DiagnosticPage page, const QByteArray& members, const QDateTime& collectedAt)
{
    return LocalReading{page, collectedAt, windowsBlocks(page, members)};
}

// Keys and values are joined in as they are, without XML escaping, so callers pass text that is
// already valid inside an element or attribute. The name is left out for list items and given for
// an object that stands as a member of its own.
QByteArray clixmlObject(const QList<std::pair<QByteArray, QByteArray>>& properties, const QByteArray& name)
{
    QByteArray out = name.isEmpty() ? QByteArray("<Obj><MS>") : "<Obj N=\"" + name + "\"><MS>";
    for (const auto& [key, value] : properties)
        out += "<S N=\"" + key + "\">" + value + "</S>";
    return out + "</MS></Obj>";
}

// The items are joined with nothing between them, in their given order. An empty list still gives
// the named element.
QByteArray clixmlList(const QByteArray& name, const QList<QByteArray>& items)
{
    return "<Obj N=\"" + name + "\"><LST>" + items.join() + "</LST></Obj>";
}

// The members are finished CLIXML, which allows nesting: the performance page puts its Plans list
// inside an object named Power this way.
QByteArray clixmlNamed(const QByteArray& name, const QByteArray& members)
{
    return "<Obj N=\"" + name + "\"><MS>" + members + "</MS></Obj>";
}

// The row count shapes the certificates, software and logs pages; the others have fixed content
// and ignore it.
QByteArray windowsMembers(DiagnosticPage page, int rows)
{
    const auto n = [](int i) { return QByteArray::number(i); };
    QList<QByteArray> items;
    switch (page) {
    case DiagnosticPage::dashboard:
        // Uptime is a time span member in ISO 8601 form, here 1 day, 2 hours, 3 minutes and 4
        // seconds, while its neighbours are strings.
        return R"(<S N="ComputerName">PC-0417</S><S N="OperatingSystem">Windows 11 Pro 23H2</S>)"
               R"(<S N="LoggedOnUser">CORP\ada</S><TS N="Uptime">P1DT2H3M4S</TS><S N="domain">corp.example</S>)";
    case DiagnosticPage::certificates: {
        QList<QByteArray> services;
        // Running appears in two spellings, so letter case is part of the sample. Six rows give
        // Running, Stopped, running, Paused, Running, Stopped.
        const char* states[] = {"Running", "Stopped", "running", "Paused"};
        for (int i = 0; i < rows; ++i)
            services.append(clixmlObject({{"DisplayName", "Service " + n(i)},
                                          {"Name", "svc" + n(i)},
                                          {"Status", states[i % 4]},
                                          {"StartMode", "Auto"},
                                          {"ProcessId", n(1000 + i)},
                                          {"Account", "LocalSystem"},
                                          {"Description", "Background service number " + n(i)}}));
        // Called once per store, so both lists differ in the store name alone. The day of Expires
        // runs from 1 to 9 and starts over, which keeps the date at two digits after the literal
        // 0: row 8 gives 09 and row 9 gives 01.
        const auto certificates = [&](const char* store) {
            QList<QByteArray> list;
            for (int i = 0; i < rows; ++i)
                list.append(clixmlObject({{"Store", store},
                                          {"Subject", "CN=host" + n(i) + ".corp.example"},
                                          {"Issuer", "CN=Corp Issuing CA 2"},
                                          {"Expires", "2027-03-0" + n(1 + i % 9)},
                                          {"DaysLeft", n(60 + i)},
                                          {"Status", "Valid"}}));
            return list;
        };
        QList<QByteArray> environment;
        for (int i = 0; i < rows; ++i)
            environment.append(clixmlObject({{"Name", "VAR_" + n(i)}, {"Value", "value " + n(i)}, {"Source", "Machine"}}));
        return clixmlList("CurrentServices", services) + clixmlList("Machine", certificates("LocalMachine\\My"))
               + clixmlList("User", certificates("CurrentUser\\My")) + clixmlList("MachineEnvironment", environment)
               + clixmlList("UserEnvironment", environment);
    }
    case DiagnosticPage::identity:
        return clixmlList("User", {clixmlObject({{"Property", "SamAccountName"}, {"Value", "ada"}}),
                                   clixmlObject({{"Property", "DistinguishedName"},
                                                 {"Value", "CN=Ada,OU=Staff,DC=corp,DC=example"}})})
               + clixmlList("Computer", {clixmlObject({{"Property", "Name"}, {"Value", "PC-0417"}})})
               + clixmlList("UserGroups", {clixmlObject({{"Group", "Staff"}, {"DistinguishedName", "CN=Staff,DC=corp"}})})
               + clixmlList("ComputerGroups",
                            {clixmlObject({{"Group", "Workstations"}, {"DistinguishedName", "CN=WS,DC=corp"}})});
    case DiagnosticPage::performance:
        return clixmlList("Summary", {clixmlObject({{"Property", "CPU Load"}, {"Value", "12%"}}),
                                      clixmlObject({{"Property", "Memory Used"}, {"Value", "61%"}}),
                                      clixmlObject({{"Property", "Active Power Plan"}, {"Value", "Balanced"}})})
               + clixmlList("Batteries", {clixmlObject({{"Battery", "Primary"},
                                                        {"Status", "Discharging"},
                                                        {"ChargePercent", "84"},
                                                        {"HealthPercent", "91"},
                                                        {"CycleCount", "212"}})})
               + clixmlNamed("Power", clixmlList("Plans", {clixmlObject({{"Name", "Balanced"}, {"Active", "True"}})}));
    case DiagnosticPage::software: {
        // Six sources for the default six rows, so each appears once, among them a plain dash and
        // two spellings that begin with "unknown".
        const char* sources[] = {"Registry", "Microsoft Store", "SCCM", "Unknown", "—", "unknown vendor"};
        for (int i = 0; i < rows; ++i)
            items.append(clixmlObject({{"Application", "Application " + n(i)},
                                       {"Version", "1." + n(i)},
                                       {"Publisher", "Vendor " + n(i % 7)},
                                       {"Source", sources[i % 6]},
                                       {"InstallLocation", "C:\\Program Files\\App" + n(i)}}));
        return clixmlList("Applications", items);
    }
    case DiagnosticPage::storage:
        return clixmlList("SummaryTiles", {clixmlObject({{"Label", "Free Space"}, {"Value", "212 GB"}, {"Scope", "C:"}}),
                                           clixmlObject({{"Label", "Disk Capacity"}, {"Value", "476 GB"}, {"Scope", "C:"}})})
               + clixmlList("LocalDisks", {clixmlObject({{"DeviceID", "C:"},
                                                         {"VolumeName", "OS"},
                                                         {"TotalDisplay", "476 GB"},
                                                         {"UsedDisplay", "264 GB"},
                                                         {"FreeDisplay", "212 GB"},
                                                         {"FreePercent", "44"}})});
    case DiagnosticPage::logs:
        // Rows whose index divides by 3 are errors, the rest warnings: six rows give errors at 0
        // and 3. Count runs from 1 to 5 and starts over, so row 5 has 1 again.
        for (int i = 0; i < rows; ++i)
            items.append(clixmlObject({{"Severity", i % 3 ? "Warning" : "Error"},
                                       {"Log", "System"},
                                       {"Provider", "Service Control Manager"},
                                       {"EventID", n(7000 + i)},
                                       {"Count", n(1 + i % 5)},
                                       {"Message", "The service " + n(i) + " failed to start due to an error."}}));
        return clixmlList("Summary", items);
    // Pages without a sample give no members at all.
    default:
        return {};
    }
}

} // namespace ov::test
