/*
 * Turns the text output of the Mac task program into a snapshot, or throws when it holds an error
 * line, the runner failed or no launchd table is found. The text is split into lines once, and
 * macOutput then scans that list several times: for errors, the table header, the managed task,
 * the launchd jobs and a message. The managed task is read before the jobs, so its id is already
 * taken when a launchd row with the same label comes up.
 */
#include "operations/records/ScheduledTaskSnapshot.h"

#include "service/OVError.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace ov {

namespace {

const QString noInventory = QStringLiteral("macOS did not return a launchd inventory.");

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every piece between line breaks that is not empty, untrimmed. A CR LF pair
// leaves only an empty piece between its two characters, which is dropped.
QStringList outputLines(const QString& output)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character, so that the final piece is stored even without a
    // closing line break.
    for (qsizetype i = 0; i <= output.size(); ++i) {
        if (i < output.size() && !isLineBreak(output.at(i)))
            continue;
        if (i > start)
            lines << output.mid(start, i - start);
        start = i + 1;
    }
    return lines;
}

// An optional sign and one or more decimal digits, within 64 bits.
std::optional<qint64> integerField(const QString& field)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field.at(i) == u'+' || field.at(i) == u'-')) {
        negative = field.at(i) == u'-';
        ++i;
    }
    if (i == field.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the 64-bit minimum.
    qint64 value = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tested before the multiplication, so that nothing overflows. With value at
        // -922337203685477580, digit 8 still fits and gives exactly the minimum; for digit 9 the
        // limit is -922337203685477579, so the field is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: 9223372036854775808 is refused, while the same
        // digits after a minus sign are accepted.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<ScheduledTaskEntry> managedEntry(const QString& line)
{
    // Empty fields are kept so that positions stay fixed: marker, id, hour, minute, state and an
    // optional result. Hour "7" and minute "05" give 7 and 5; an empty hour makes the whole line
    // fail.
    const QStringList fields = line.split(u'\t', Qt::KeepEmptyParts);
    if (fields.size() < 5)
        return std::nullopt;
    const std::optional<qint64> hour = integerField(fields.at(2));
    const std::optional<qint64> minute = integerField(fields.at(3));
    if (!hour || *hour < 0 || *hour > 23 || !minute || *minute < 0 || *minute > 59)
        return std::nullopt;
    ScheduledTaskEntry entry;
    entry.id = fields.at(1);
    entry.name = managedMacTaskName;
    entry.state = fields.at(4);
    if (fields.size() >= 6 && !fields.at(5).isEmpty())
        entry.result = fields.at(5);
    entry.approved = true;
    entry.hour = hour;
    entry.minute = minute;
    return entry;
}

} // namespace

ScheduledTaskSnapshot ScheduledTaskSnapshot::macOutput(const std::optional<QString>& output,
                                                       const std::optional<QString>& issue)
{
    const QStringList lines = outputLines(output.value_or(QString()));

    // The program's own sentence says more than the runner's exit status.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("OV_ERROR ")))
            throw OVError::invalid(line.mid(9));
    }
    // Without any line, the runner's failure is preferred to the general text. With lines, a
    // failure still discards them all, so a partial list is never returned.
    if (lines.isEmpty())
        throw OVError::invalid(issue.value_or(noInventory));
    if (issue)
        throw OVError::invalid(*issue);

    const bool hasHeader = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        const QStringList fields = line.split(u'\t', Qt::SkipEmptyParts);
        return !fields.isEmpty() && fields.first() == QLatin1String("PID");
    });
    if (!hasHeader)
        throw OVError::invalid(noInventory);

    ScheduledTaskSnapshot snapshot;
    QSet<QString> taken;
    // Only the first managed-task line counts, even when it does not qualify.
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("OV_TASK\t")))
            continue;
        if (std::optional<ScheduledTaskEntry> managed = managedEntry(line)) {
            taken.insert(managed->id);
            snapshot.tasks << *managed;
        }
        break;
    }
    const bool hasManaged = !snapshot.tasks.isEmpty();

    for (const QString& line : lines) {
        // A job row is a process id or a dash, a status number and a label. A header of PID,
        // Status and Label also has three fields, but "PID" is neither a dash nor a number, so it
        // drops out here.
        const QStringList fields = line.split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() != 3 || (fields.at(0) != QLatin1String("-") && !integerField(fields.at(0)))
            || !integerField(fields.at(1)))
            continue;
        const QString& label = fields.at(2);
        // Keeps ids unique: the first row with a label wins, and a row for the managed task yields
        // to the entry added above.
        if (taken.contains(label))
            continue;
        taken.insert(label);
        ScheduledTaskEntry entry;
        entry.id = label;
        entry.name = label;
        entry.state = fields.at(0) == QLatin1String("-") ? QStringLiteral("Loaded") : QStringLiteral("Running");
        entry.result = fields.at(1);
        entry.approved = false;
        snapshot.tasks << entry;
    }

    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("OV_MESSAGE "))) {
            snapshot.message = line.mid(11);
            break;
        }
    }
    // The marker line counts only when it is the whole line. It can reserve the place even when no
    // managed entry qualified.
    snapshot.reserved = hasManaged || lines.contains(QStringLiteral("OV_RESERVED"));
    return snapshot;
}

} // namespace ov
