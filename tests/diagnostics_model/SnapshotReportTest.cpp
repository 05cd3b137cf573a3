/*
 * Checks the HTML text that LocalSnapshot::report builds from the readings of a chosen set of
 * pages. The first test compares a whole document character by character, the second puts markup
 * characters into the places that take outside text, and the last covers choices that match no
 * reading or just some of them. Snapshots are built through reading(), which fixes each collection
 * time, so the dates in the report can be predicted.
 */
#include "diagnostics/model/LocalSnapshot.h"

#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Goes through the system's locale and time zone, as the report does, so the expected text holds
// on machines with other settings.
QString dateText(const QDateTime& instant)
{
    return QLocale::system().toString(instant.toLocalTime(), QLocale::ShortFormat);
}

// Compared character for character, so a changed style rule or line break in the report fails
// WholeDocument until it is changed here too. The text stops inside the paragraph that goes on
// with the host and the collection date.
const char* const kHead =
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
    "<p>";

LocalReading reading(DiagnosticPage page, qint64 seconds, QList<DiagnosticBlock> blocks)
{
    return LocalReading{page, fromReferenceSeconds(double(seconds)), std::move(blocks)};
}

} // namespace

TEST(SnapshotReportTest, WholeDocument)
{
    // This block has a field and a table. Only the table is expected in the output, so "hidden"
    // must not show up.
    DiagnosticBlock table{QStringLiteral("Volumes"), {{QStringLiteral("hidden"), QStringLiteral("by the table")}}};
    // Two columns, but rows of one and three cells: rows are written as they are, neither padded
    // nor cut.
    table.table = DiagnosticTable{{QStringLiteral("Name"), QStringLiteral("Size")},
                                  {{QStringLiteral("Data")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}};
    // Set but empty differs from not set: it still gives an issue paragraph, with nothing in it.
    table.issue = QString();
    DiagnosticBlock fields{QStringLiteral("Summary"), {{QStringLiteral("Free"), QStringLiteral("12 GB")}, {QStringLiteral("Used"), QStringLiteral("3 GB")}}};
    fields.detail = QStringLiteral("df -h\nline 2");
    DiagnosticBlock bare{QStringLiteral("Nothing")};
    DiagnosticBlock emptyTable{QStringLiteral("Empty")};
    // A table without columns or rows still gives its empty frame, while the block without any
    // content gives just a heading.
    emptyTable.table = DiagnosticTable{};
    // The stored order is logs, health, storage, which is not the order of the times 100, 120, 110
    // either. Health is not chosen, so it stays out.
    LocalSnapshot snapshot({reading(DiagnosticPage::logs, 100, {bare}),
                            reading(DiagnosticPage::health, 120, {}),
                            reading(DiagnosticPage::storage, 110, {table, fields, emptyTable})},
                           QStringLiteral("Lab Mac"));
    snapshot.collectedAt = fromReferenceSeconds(200);

    const QString expected = QString::fromUtf8(kHead) + QStringLiteral("Lab Mac · ") + dateText(snapshot.collectedAt)
        + QStringLiteral("</p>")
        + QStringLiteral("<section><h2>Event Logs</h2><p>") + dateText(fromReferenceSeconds(100))
        + QStringLiteral("</p><h3>Nothing</h3></section>\n")
        + QStringLiteral("<section><h2>Storage</h2><p>") + dateText(fromReferenceSeconds(110)) + QStringLiteral("</p>")
        + QStringLiteral("<h3>Volumes</h3><p class=\"issue\"></p><div class=\"table-scroll\"><table><thead><tr>"
                         "<th scope=\"col\">Name</th><th scope=\"col\">Size</th></tr></thead><tbody>"
                         "<tr><td>Data</td></tr><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table></div>\n"
                         "<h3>Summary</h3><dl><dt>Free</dt><dd>12 GB</dd><dt>Used</dt><dd>3 GB</dd></dl><pre>df -h\nline 2</pre>\n"
                         "<h3>Empty</h3><div class=\"table-scroll\"><table><thead><tr></tr></thead><tbody></tbody></table></div>"
                         "</section></body></html>");
    // Sections follow the stored order, not the order of the chosen pages.
    EXPECT_EQ(snapshot.report({DiagnosticPage::storage, DiagnosticPage::logs, DiagnosticPage::network}), expected);
}

TEST(SnapshotReportTest, EscapesEveryOutsideText)
{
    struct Row {
        QString raw;
        QString escaped;
    };
    // The second row already looks escaped. Its ampersand is escaped again, so a reader sees the
    // very characters that were stored.
    const QList<Row> rows = {
        {QStringLiteral("<Lab> & \"Co\""), QStringLiteral("&lt;Lab&gt; &amp; &quot;Co&quot;")},
        {QStringLiteral("&lt;"), QStringLiteral("&amp;lt;")},
        {QStringLiteral("it's\nü · —"), QStringLiteral("it's\nü · —")},
        {QStringLiteral("<script>alert(1)</script>"), QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")},
    };
    for (const Row& r : rows) {
        DiagnosticBlock withTable{r.raw, {}, r.raw, r.raw, DiagnosticTable{{r.raw}, {{r.raw}}}};
        DiagnosticBlock withFields{QStringLiteral("F"), {{r.raw, r.raw}}};
        LocalSnapshot snapshot({reading(DiagnosticPage::network, 1, {withTable, withFields})}, r.raw);
        // The tags counted at the end add up to 39: 1 closes the host paragraph, 5 are the
        // section's heading and date, 22 the first block, 8 the second, and 3 close the document.
        const QString html = snapshot.report({DiagnosticPage::network});
        const QString e = r.escaped;
        EXPECT_TRUE(html.contains(QStringLiteral("<p>") + e + QStringLiteral(" · "))) << r.raw.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<h3>") + e + QStringLiteral("</h3><p class=\"issue\">") + e
                                  + QStringLiteral("</p><div class=\"table-scroll\"><table><thead><tr><th scope=\"col\">") + e
                                  + QStringLiteral("</th></tr></thead><tbody><tr><td>") + e
                                  + QStringLiteral("</td></tr></tbody></table></div><pre>") + e + QStringLiteral("</pre>")))
            << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<dl><dt>") + e + QStringLiteral("</dt><dd>") + e + QStringLiteral("</dd></dl>")));
        // Nothing of the snapshot adds markup: the only tags are the report's own.
        EXPECT_EQ(html.count(u'<'), QString::fromUtf8(kHead).count(u'<') + 39) << html.toStdString();
    }
}

TEST(SnapshotReportTest, NoneOfTheChosenPages)
{
    const LocalSnapshot snapshot({reading(DiagnosticPage::storage, 1, {}), reading(DiagnosticPage::logs, 2, {})}, QStringLiteral("h"));
    try {
        (void)snapshot.report({DiagnosticPage::health, DiagnosticPage::network});
        FAIL() << "no error";
    } catch (const OVError& e) {
        // Compares the message as well, which EXPECT_THROW would not do.
        EXPECT_EQ(e, OVError::invalid(QStringLiteral("This snapshot contains none of the selected sections.")));
    }
    EXPECT_THROW((void)snapshot.report({}), OVError);

    // One chosen page with a reading is enough; the missing health page is skipped without an
    // error.
    const QString html = snapshot.report({DiagnosticPage::logs, DiagnosticPage::health});
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</section></body></html>")));
    EXPECT_EQ(html.count(QStringLiteral("<section>")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Event Logs</h2>")));
}
