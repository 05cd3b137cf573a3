// The HTML report of a snapshot: one self-contained document that loads
// nothing, with every text of the snapshot escaped.

#include "diagnostics/model/LocalSnapshot.h"

#include "service/OVError.h"

#include <QLocale>

namespace ov {

namespace {

// Ends inside an open paragraph that report() fills with host and date and then closes. The
// content policy allows inline styles and nothing else, so a script, image or linked style sheet
// added to the report would not load until the policy is changed too.
const QString kHead = QStringLiteral(
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
    "<title>Orvane Diagnostic Report</title>\n"
    "<style>\n"
    "body{font:16px system-ui;color:#20344b;margin:3rem auto;padding:0 1.5rem;max-width:74rem}\n"
    "h1,h2,h3{line-height:1.2}section{border-top:1px solid #c5d2dd;margin-top:2rem}\n"
    "dl{display:grid;grid-template-columns:minmax(10rem,1fr) 2fr;gap:.35rem 1rem}\n"
    "dd{margin:0;overflow-wrap:anywhere}pre{white-space:pre-wrap;overflow-wrap:anywhere;background:#eef3f7;padding:1rem}\n"
    ".table-scroll{overflow:auto}table{border-collapse:collapse;width:100%;text-align:left}\n"
    "th,td{border:1px solid #c5d2dd;padding:.45rem .6rem;vertical-align:top}th,tr:nth-child(even){background:#eef3f7}\n"
    ".issue{color:#7b4700}@media(max-width:620px){dl{display:block}dd{margin-bottom:.5rem}}\n"
    "</style></head><body><h1>Orvane Diagnostic Report</h1>\n"
    "<p>");

// Ampersands first, so the entities made after them stay single.
void appendEscaped(QString& out, const QString& text)
{
    // Room for the text as it stands; entities can still make the string grow further.
    out.reserve(out.size() + text.size());
    // One pass over the input: what is appended is not read again, so a literal "&lt;" in a
    // snapshot becomes "&amp;lt;" and shows as it was written.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        // Not needed between tags, but it also lets the text stand in a double-quoted attribute.
        // Apostrophes are left alone, so a single-quoted attribute would not do.
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
}

// Converts to the local time zone and the system's short format, so the same snapshot can show
// another date text on another computer.
QString dateText(const QDateTime& instant)
{
    return QLocale::system().toString(instant.toLocalTime(), QLocale::ShortFormat);
}

// Cells are written as they come: a row shorter than the header is not padded. The outer element
// scrolls, so a wide table does not stretch the page.
void appendTable(QString& out, const DiagnosticTable& table)
{
    out += QLatin1String("<div class=\"table-scroll\"><table><thead><tr>");
    for (const auto& column : table.columns) {
        out += QLatin1String("<th scope=\"col\">");
        appendEscaped(out, column);
        out += QLatin1String("</th>");
    }
    out += QLatin1String("</tr></thead><tbody>");
    for (const auto& row : table.rows) {
        out += QLatin1String("<tr>");
        for (const auto& cell : row) {
            out += QLatin1String("<td>");
            appendEscaped(out, cell);
            out += QLatin1String("</td>");
        }
        out += QLatin1String("</tr>");
    }
    out += QLatin1String("</tbody></table></div>");
}

void appendBlock(QString& out, const DiagnosticBlock& block)
{
    out += QLatin1String("<h3>");
    appendEscaped(out, block.title);
    out += QLatin1String("</h3>");
    if (block.issue) {
        out += QLatin1String("<p class=\"issue\">");
        appendEscaped(out, *block.issue);
        out += QLatin1String("</p>");
    }
    // The table takes precedence: for a block that has both, the fields are left out of the
    // report.
    if (block.table) {
        appendTable(out, *block.table);
    } else if (!block.fields.isEmpty()) {
        out += QLatin1String("<dl>");
        for (const auto& field : block.fields) {
            out += QLatin1String("<dt>");
            appendEscaped(out, field.label);
            out += QLatin1String("</dt><dd>");
            appendEscaped(out, field.value);
            out += QLatin1String("</dd>");
        }
        out += QLatin1String("</dl>");
    }
    // Written in addition to the table or fields. The preformatted element keeps the line breaks
    // of the output.
    if (block.detail) {
        out += QLatin1String("<pre>");
        appendEscaped(out, *block.detail);
        out += QLatin1String("</pre>");
    }
}

void appendSection(QString& out, const LocalReading& reading)
{
    out += QLatin1String("<section><h2>");
    appendEscaped(out, reading.page.title());
    out += QLatin1String("</h2><p>");
    // This is the reading's own collection time; the top of the report shows the one of the
    // snapshot.
    appendEscaped(out, dateText(reading.collectedAt));
    out += QLatin1String("</p>");
    // Counts by index so that a line break goes between blocks but not after the last one.
    for (qsizetype i = 0; i < reading.blocks.size(); ++i) {
        if (i > 0)
            out += u'\n';
        appendBlock(out, reading.blocks[i]);
    }
    out += QLatin1String("</section>");
}

} // namespace

QString LocalSnapshot::report(const QSet<DiagnosticPage>& pages) const
{
    // Pointers into this snapshot's readings, used only during this call, so the blocks are not
    // copied. Sections follow the order of the readings, because the set of pages has none.
    QList<const LocalReading*> kept;
    for (const auto& reading : readings) {
        if (pages.contains(reading.page))
            kept.append(&reading);
    }
    // Checked before any text is built, so the caller gets either a report with at least one
    // section or an exception.
    if (kept.isEmpty())
        throw OVError::invalid(QStringLiteral("This snapshot contains none of the selected sections."));

    // A copy that shares its data with the constant until the first append, which leaves the
    // constant unchanged.
    QString out = kHead;
    appendEscaped(out, host);
    out += QStringLiteral(" · ");
    appendEscaped(out, dateText(collectedAt));
    out += QLatin1String("</p>");
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out += u'\n';
        appendSection(out, *kept[i]);
    }
    out += QLatin1String("</body></html>");
    return out;
}

} // namespace ov
