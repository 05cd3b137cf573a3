/*
 * Decides whether the script a command got on standard input is one of the bundle's runner
 * programs with a request that runner accepts. The entry point splits the script into its base64
 * line and the remaining text, finds the runner by comparing that text with files of the resources
 * folder, and passes the decoded JSON to the check for that runner. The checks append to one
 * shared list of problems and mostly carry on, so a single call can report several differences; an
 * empty list means none was found. Bundle files are read again on every call.
 */
#include "fakes/FakeWinRM.h"

#include "platform/Text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace ov::test {

namespace {

// The modules each collector section needs, after Core, as the PC's runner
// loads them.
const QMap<QString, QStringList>& sectionModules()
{
    // The keys double as the list of valid section names: checkDiagnostic reports a section that
    // is absent here. The order within an entry matters, because checkSources compares position by
    // position.
    static const QMap<QString, QStringList> modules = {
        {QStringLiteral("Probe"), {QStringLiteral("TargetCollector.psm1")}},
        {QStringLiteral("Storage"), {QStringLiteral("StorageCollector.psm1"), QStringLiteral("NetworkResourceCollector.psm1")}},
        {QStringLiteral("Network"), {QStringLiteral("NetworkCollector.psm1")}},
        {QStringLiteral("Identity"), {QStringLiteral("IdentityCollector.psm1")}},
        {QStringLiteral("Certificates"), {QStringLiteral("CertificateCollector.psm1")}},
        {QStringLiteral("EventLogs"), {QStringLiteral("EventLogCollector.psm1")}},
        {QStringLiteral("Hardware"), {QStringLiteral("HardwareCollector.psm1")}},
        {QStringLiteral("Software"), {QStringLiteral("SoftwareCollector.psm1")}},
        {QStringLiteral("NetworkResources"), {QStringLiteral("NetworkResourceCollector.psm1")}},
        {QStringLiteral("Profiles"), {QStringLiteral("UserProfileCollector.psm1")}},
        {QStringLiteral("Performance"), {QStringLiteral("PerformanceCollector.psm1")}},
        {QStringLiteral("WindowsHealth"), {QStringLiteral("WindowsHealthCollector.psm1")}},
    };
    return modules;
}

const QStringList& runners()
{
    static const QStringList names = {QStringLiteral("DirectDiagnostics.ps1"), QStringLiteral("DirectRemediation.ps1"),
                                      QStringLiteral("DirectScheduledTasks.ps1")};
    return names;
}

// A file that cannot be opened gives nullopt, which callers can tell from an empty file.
std::optional<QByteArray> fileIn(const QString& folder, const QString& name)
{
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// As a set, the names compare without regard to order, and one comparison catches both missing and
// extra members.
QSet<QString> keysOf(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

bool isInteger(const QJsonValue& value, int low, int high)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles. The cast drops a fraction, so 1.5 becomes 1 and no longer
    // equals the original, while 24.0 passes. Both bounds are inclusive.
    return number == double(qint64(number)) && number >= low && number <= high;
}

// `sources` must be the base64 texts of exactly these files, in order.
void checkSources(const QString& folder, const QJsonValue& sources, const QStringList& files, QStringList& problems)
{
    const QJsonArray array = sources.toArray();
    // toArray() turns anything that is no array into an empty one, hence the separate isArray()
    // test. Returning on a wrong count keeps the index below within the array.
    if (!sources.isArray() || array.size() != files.size()) {
        problems.append(QStringLiteral("request: sources are not %1 modules").arg(files.size()));
        return;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        // An entry that is no string ends up as nullopt, just like one that does not decode, so
        // both are reported as a wrong source.
        const std::optional<QByteArray> decoded = array[i].isString()
                                                      ? text::decodeBase64Strict(array[i].toString().toLatin1())
                                                      : std::nullopt;
        // The test for an undecoded entry is needed: if the bundle file were missing too, both
        // sides would be nullopt and compare equal.
        if (!decoded || decoded != fileIn(folder, files[i]))
            problems.append(QStringLiteral("request: source %1 is not %2").arg(i).arg(files[i]));
    }
}

void checkDiagnostic(const QString& folder, const QJsonObject& request, QStringList& problems)
{
    if (keysOf(request) != QSet<QString>{"section", "hours", "sources", "profile"})
        problems.append(QStringLiteral("request: members ") + request.keys().join(u','));
    const QString section = request.value(u"section").toString();
    if (!sectionModules().contains(section)) {
        problems.append(QStringLiteral("request: section ") + section);
        // Without a known section there is no module list to compare the sources with.
        return;
    }
    if (!isInteger(request.value(u"hours"), 1, 168))
        problems.append(QStringLiteral("request: hours"));
    if (!request.value(u"profile").isObject())
        problems.append(QStringLiteral("request: profile"));
    // Core.psm1 comes first, then the section's own modules. Section "Storage" therefore needs
    // three sources: Core, StorageCollector and NetworkResourceCollector.
    checkSources(folder, request.value(u"sources"), QStringList{QStringLiteral("Core.psm1")} + sectionModules()[section],
                 problems);
}

void checkRemediation(const QString& folder, const QJsonObject& request, QStringList& problems)
{
    const QString mode = request.value(u"mode").toString();
    // The expected members grow with the mode: three for Preview, five for Execute. An unknown
    // mode is reported and then held to the three.
    QSet<QString> expected = {"action", "mode", "sources"};
    if (mode == u"Execute")
        expected += {"identity", "scope"};
    else if (mode != u"Preview")
        problems.append(QStringLiteral("request: mode ") + mode);
    if (keysOf(request) != expected)
        problems.append(QStringLiteral("request: members ") + request.keys().join(u','));
    // A missing member reads as undefined, which is no string, so it is reported here as well as
    // in the member comparison. The sources are an array and have their own check.
    for (const QString& key : expected)
        if (key != u"sources" && !request.value(key).isString())
            problems.append(QStringLiteral("request: %1 is no text").arg(key));
    checkSources(folder, request.value(u"sources"),
                 {QStringLiteral("Core.psm1"), QStringLiteral("RemediationEngine.psm1")}, problems);
}

void checkTasks(const QJsonObject& request, QStringList& problems)
{
    static const QStringList operations = {"list", "install", "run", "enable", "disable", "schedule"};
    if (!operations.contains(request.value(u"operation").toString()))
        problems.append(QStringLiteral("request: operation"));
    // Two shapes pass: the operation alone, or the operation with both hour and minute. An hour
    // without a minute is reported as a member problem.
    const QSet<QString> keys = keysOf(request);
    if (keys == QSet<QString>{"operation", "hour", "minute"}) {
        if (!isInteger(request.value(u"hour"), 0, 23) || !isInteger(request.value(u"minute"), 0, 59))
            problems.append(QStringLiteral("request: time"));
    } else if (keys != QSet<QString>{"operation"}) {
        problems.append(QStringLiteral("request: members ") + request.keys().join(u','));
    }
}

} // namespace

QStringList FakeWinRM::readRunnerProgram(const QString& resources, Command& command)
{
    QStringList problems;
    const QString script = command.script.value_or(QString());
    // The anchor ties the match to the very start of the script, and the line must end in a bare
    // line feed. The pattern limits only the alphabet; whether the text decodes is settled further
    // down.
    static const QRegularExpression firstLine(QStringLiteral("^\\$requestBase64 = '([A-Za-z0-9+/=]*)'\n"));
    const QRegularExpressionMatch match = firstLine.match(script);
    if (!match.hasMatch())
        return {QStringLiteral("program: no $requestBase64 line")};
    const QString rest = script.mid(match.capturedLength());
    // The whole remainder must equal a runner file, so one changed character leaves the runner
    // unset.
    for (const QString& runner : runners())
        if (const std::optional<QByteArray> text = fileIn(resources, runner); text && QString::fromUtf8(*text) == rest)
            command.runner = runner;
    // No return here: the request can still be decoded and stored for the test's program.
    if (!command.runner)
        problems.append(QStringLiteral("program: the rest is no runner of the bundle"));

    const std::optional<QByteArray> json = text::decodeBase64Strict(match.captured(1).toLatin1());
    // If the base64 does not decode, nothing is parsed and this error keeps its initial NoError,
    // so the condition below has to test the decoded bytes first.
    QJsonParseError error{};
    const QJsonDocument document = json ? QJsonDocument::fromJson(*json, &error) : QJsonDocument();
    if (!json || error.error != QJsonParseError::NoError || !document.isObject()) {
        problems.append(QStringLiteral("program: the request is no JSON object"));
        return problems;
    }
    // Compact, as the console writes it: re-writing changes nothing but key order.
    if (json->size() != QJsonDocument(document.object()).toJson(QJsonDocument::Compact).size())
        problems.append(QStringLiteral("program: the request is not compact JSON"));
    // The compactness test before this compares lengths, not bytes, because QJsonObject returns
    // its keys sorted: {"b":1,"a":2} and {"a":2,"b":1} both have 13 bytes. A request that fails it
    // is still stored.
    command.request = document.object();
    // An unset runner equals none of these names, so the request then stays without a member
    // check.
    if (command.runner == u"DirectDiagnostics.ps1")
        checkDiagnostic(resources, *command.request, problems);
    else if (command.runner == u"DirectRemediation.ps1")
        checkRemediation(resources, *command.request, problems);
    else if (command.runner == u"DirectScheduledTasks.ps1")
        checkTasks(*command.request, problems);
    return problems;
}

} // namespace ov::test
