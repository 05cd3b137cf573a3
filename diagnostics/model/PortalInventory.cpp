/*
 * Condenses scan readings into a small JSON summary and posts it to the client inventory service.
 * summary() gathers the blocks without an issue from four pages, flattens their labelled values
 * into one map, and picks each summary key from a list of aliases; the application list is read
 * separately from its own table. publish() wraps that summary with the device's name and platform
 * and sends it. A failed request is logged but not passed on, so it does not disturb the scan that
 * came before.
 */
#include "diagnostics/model/PortalInventory.h"
#include "diagnostics/model/PortalInventoryKeys.h"

#include "platform/Formatters.h"
#include "platform/HostInfo.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "service/Empty.h"

#include <QHash>
#include <QJsonArray>
#include <QStringView>

#include <array>
#include <utility>

namespace ov::PortalInventory {

namespace {

constexpr qsizetype textLimit = 160;
constexpr qsizetype versionLimit = 80;
constexpr qsizetype applicationRows = 600;

const QString logCategory = QStringLiteral("Inventory");
const QString logMessage = QStringLiteral("Inventory sync was unavailable after a completed scan.");

// Aliases are tried from left to right and the first usable value wins. They are looked up
// exactly, so each must be spelled the way normalize() renders a label.
struct SummaryKey {
    const char* key;
    std::array<const char*, 6> aliases; // nullptr-terminated when shorter
};

const std::array<SummaryKey, 6> summaryKeys = {{
    {"os", {"oscaption", "operatingsystem", "osversion", "macos", "macosversion", "release"}},
    {"manufacturer", {"manufacturer", "systemmanufacturer"}},
    {"model", {"model", "hardwaremodel", "systemmodel"}},
    {"cpu", {"chip", "processor", "processormodel", "cputype", "cpumodel", "processorname"}},
    {"memory", {"installedmemory", "installedram", "physicalmemory", "totalphysicalmemory", "memory"}},
    {"user", {"loggedonuser", "signedinuser", "shortname", "accountname"}},
}};

bool isPlaceholder(const QString& value)
{
    // The match is exact and case-sensitive. A placeholder does not end the search for a key; the
    // next alias gets its turn.
    return value == QStringLiteral("\u2014") || value == QStringLiteral("Unknown")
        || value == QStringLiteral("Pending scan");
}

// A decimal 64-bit integer: an optional sign and digits only.
std::optional<qint64> decimal(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // A lone sign or an empty text ends here. "17179869184" and "+5" are accepted, "16 GB" and
    // "17,179,869,184" are not, and digits beyond the 64-bit range fail in the conversion below.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The result points into the blocks of `readings`, so the readings must outlive it and stay
// unchanged while it is used.
QList<const DiagnosticBlock*> summarisedBlocks(const QList<LocalReading>& readings)
{
    QList<const DiagnosticBlock*> blocks;
    for (const LocalReading& reading : readings) {
        const DiagnosticPage page = reading.page;
        if (page != DiagnosticPage::dashboard && page != DiagnosticPage::identity && page != DiagnosticPage::hardware
            && page != DiagnosticPage::software)
            continue;
        for (const DiagnosticBlock& block : reading.blocks) {
            // The presence of an issue decides, not its text, so a notice with an empty text is
            // left out as well.
            if (!block.issue)
                blocks.append(&block);
        }
    }
    return blocks;
}

QHash<QString, QString> valueMap(const QList<const DiagnosticBlock*>& blocks)
{
    QHash<QString, QString> values;
    for (const DiagnosticBlock* block : blocks) {
        for (const DiagnosticField& field : block->fields) {
            // insert() replaces an earlier entry, so the last non-empty value of a label wins:
            // "Model" with A in one block and B in a later one yields B. Skipping empty values
            // keeps them from wiping out a filled one.
            if (!field.value.isEmpty())
                values.insert(normalize(field.label), field.value);
        }
        const std::optional<DiagnosticTable>& table = block->table;
        // Only a two-column property and value table is read like a list of fields; the rows of
        // other tables have no label to file them under.
        if (!table || table->columns.size() != 2 || normalize(table->columns[0]) != QStringLiteral("property")
            || normalize(table->columns[1]) != QStringLiteral("value"))
            continue;
        for (const QStringList& row : table->rows) {
            if (row.size() >= 2 && !row[1].isEmpty())
                values.insert(normalize(row[0]), row[1]);
        }
    }
    return values;
}

qsizetype columnOf(const QStringList& columns, std::initializer_list<QStringView> names)
{
    // The leftmost matching column wins, whatever the order of the names.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString header = normalize(columns[i]);
        for (QStringView name : names) {
            if (header == name)
                return i;
        }
    }
    return -1;
}

std::optional<QJsonArray> applications(const QList<const DiagnosticBlock*>& blocks)
{
    const DiagnosticBlock* found = nullptr;
    for (const DiagnosticBlock* block : blocks) {
        if (block->title == QStringLiteral("Installed Applications")) {
            found = block;
            break;
        }
    }
    // Without a table or a name column there is no list at all and the summary omits "software". A
    // usable table with no named rows gives an empty array instead, which is sent.
    if (!found || !found->table)
        return std::nullopt;
    const DiagnosticTable& table = *found->table;
    const qsizetype nameColumn = columnOf(table.columns, {u"application", u"name"});
    if (nameColumn < 0)
        return std::nullopt;
    const qsizetype versionColumn = columnOf(table.columns, {u"version"});

    QJsonArray entries;
    // The limit counts rows examined, not entries kept: if 20 of the first 600 rows have no name,
    // 580 entries result and row 601 is still not read.
    const qsizetype rows = std::min(table.rows.size(), applicationRows);
    for (qsizetype r = 0; r < rows; ++r) {
        const QStringList& row = table.rows[r];
        // Rows may be shorter than the header, so each index is checked against the row itself. A
        // missing version becomes an empty string and the application is kept.
        if (row.size() <= nameColumn || row[nameColumn].isEmpty())
            continue;
        const QString version =
            versionColumn >= 0 && row.size() > versionColumn ? text::graphemePrefix(row[versionColumn], versionLimit) : QString();
        entries.append(QJsonObject{{QStringLiteral("name"), text::graphemePrefix(row[nameColumn], textLimit)},
                                   {QStringLiteral("version"), version}});
    }
    return entries;
}

} // namespace

QJsonObject summary(const QList<LocalReading>& readings)
{
    const QList<const DiagnosticBlock*> blocks = summarisedBlocks(readings);
    const QHash<QString, QString> values = valueMap(blocks);

    QJsonObject details;
    for (const SummaryKey& key : summaryKeys) {
        for (const char* alias : key.aliases) {
            if (!alias)
                break;
            const auto it = values.constFind(QString::fromLatin1(alias));
            if (it != values.constEnd() && !isPlaceholder(*it)) {
                details.insert(QString::fromLatin1(key.key), text::graphemePrefix(*it, textLimit));
                break;
            }
        }
    }

    // The raw byte count is used only when no alias gave a usable memory text. Counts below 1 and
    // text that is not a plain integer leave the key out.
    if (!details.contains(QStringLiteral("memory"))) {
        const auto bytes = values.constFind(QStringLiteral("physicalmemorybytes"));
        if (bytes != values.constEnd()) {
            if (const std::optional<qint64> count = decimal(*bytes); count && *count >= 1)
                details.insert(QStringLiteral("memory"), format::byteCount(*count, format::ByteCountStyle::memory));
        }
    }

    if (std::optional<QJsonArray> software = applications(blocks))
        details.insert(QStringLiteral("software"), *software);
    return details;
}

void publish(const QList<LocalReading>& readings, const std::optional<QString>& name,
             const std::optional<FleetDevice>& managed, bool windows, const API& api, std::stop_token stop)
{
    // Without a token, readings or a live stop token nothing is sent and nothing is logged.
    if (!api.token || readings.isEmpty() || stop.stop_requested())
        return;

    QJsonObject body{
        {QStringLiteral("name"), name ? *name : host::computerName()},
        {QStringLiteral("platform"), managed ? managed->platform
                                             : windows ? FleetDevice::windowsPlatform
                                                       : FleetDevice::macPlatform},
        {QStringLiteral("details"), summary(readings)},
    };
    // A managed device is identified by its own id and platform; otherwise the `windows` flag
    // chooses the platform and no id is sent.
    if (managed)
        body.insert(QStringLiteral("deviceId"), managed->id.raw());

    try {
        // Cancelled must be caught before the catch-all, or an ordinary cancellation would be
        // logged as an unavailable sync.
        api.json<Empty>(std::move(stop), QStringLiteral("/v1/client-inventory"), body);
    } catch (const Cancelled&) {
        // The probe or scan was cancelled; nothing to report.
    } catch (...) {
        // Only the fixed sentence: the error may carry the address or the reply.
        systemLog::error(logCategory, logMessage);
    }
}

} // namespace ov::PortalInventory
