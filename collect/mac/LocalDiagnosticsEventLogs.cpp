/*
 * Reads recent errors and faults from the macOS log as one JSON object per line and groups
 * repeated messages into counted rows. Events belong together when severity, provider and message
 * all match. The counts cover only the output that command() lets through, at most 500 lines or 96
 * KB.
 */
#include "collect/mac/LocalDiagnosticsEventLogs.h"

#include "collect/mac/CommandRunner.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace ov::LocalDiagnostics {

namespace {

const QString dash = QStringLiteral("\u2014");

// Gives nothing for a missing key and for a value of another type, so callers need a single
// fallback.
std::optional<QString> textValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // Stops at one character so that "/" survives; "/usr/libexec/" becomes "/usr/libexec" and then
    // "libexec".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == QStringLiteral("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

QStringList eventLogArguments(int minutes)
{
    // Out-of-range requests are moved to the nearest limit: 0 asks for 5 minutes and 500 for 120.
    const int span = std::clamp(minutes, 5, 120);
    return {QStringLiteral("show"),
            QStringLiteral("--last"),
            QString::number(span) + u'm',
            QStringLiteral("--style"),
            QStringLiteral("ndjson"),
            QStringLiteral("--predicate"),
            QStringLiteral("messageType == error OR messageType == fault")};
}

QList<QStringList> eventLogRows(const QString& detail)
{
    constexpr QChar unitSeparator(0x1f);
    QList<QStringList> rows;
    QHash<QString, qsizetype> rowOfKey;
    for (const QString& line : detailLines(detail)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // Skips lines that are not whole JSON objects, such as one cut off by the output cap.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject event = document.object();
        const std::optional<QString> message = textValue(event, QStringLiteral("eventMessage"));
        if (!message || message->isEmpty())
            continue;
        const QString severity = textValue(event, QStringLiteral("messageType")).value_or(dash);
        QString provider =
            textValue(event, QStringLiteral("subsystem"))
                .value_or(textValue(event, QStringLiteral("processImagePath")).value_or(QStringLiteral("Unknown")));
        if (provider.startsWith(u'/'))
            provider = lastPathComponent(provider);
        const QString time = textValue(event, QStringLiteral("timestamp")).value_or(dash);

        // The separator keeps the parts distinct: without it, "ab" with "c" and "a" with "bc"
        // would share a key.
        const QString key = severity + unitSeparator + provider + unitSeparator + *message;
        const auto found = rowOfKey.constFind(key);
        if (found == rowOfKey.cend()) {
            // The size before the append is the index of the new row. These indexes hold only
            // until the sort below.
            rowOfKey.insert(key, rows.size());
            rows << QStringList{severity, provider, QStringLiteral("1"), time, *message};
        } else {
            QStringList& row = rows[*found];
            // Raises the count and takes the time of the line just read, so "Last Seen" comes from
            // the last matching line in the output.
            row = {severity, provider, QString::number(row.at(2).toLongLong() + 1), time, *message};
        }
    }
    // Groups seen first stay first among equal times, so results repeat.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QStringList& a, const QStringList& b) { return a.at(3) > b.at(3); });
    return rows;
}

DiagnosticBlock eventLogs(int minutes, std::stop_token stop, const QString& toolRoot)
{
    // Allows 30 seconds, where the certificate and connection readers allow 7.
    const DiagnosticBlock block = toolBlock(toolRoot, QStringLiteral("Event Log Summary"),
                                            QStringLiteral("/usr/bin/log"), eventLogArguments(minutes), std::move(stop),
                                            30, 500);
    return applyTableRule(block,
                          {QStringLiteral("Severity"), QStringLiteral("Provider"), QStringLiteral("Count"),
                           QStringLiteral("Last Seen"), QStringLiteral("Latest Message")},
                          eventLogRows);
}

} // namespace ov::LocalDiagnostics
