/*
 * Checks how Windows remediation actions and results decode from JSON, which action ids need
 * eligible items or can run through the agent, and how a bundle's catalog loads or fails. The
 * decoding cases feed literal JSON to json::decodeBytes and mostly compare whole values, so a
 * dropped or swapped field shows up. The catalog cases load through a Bundle, either the one named
 * by ORVANE_TEST_BUNDLE or a temporary tree built by CatalogBundle. catalogFailure turns the
 * outcome of such a load into a short string, which lets one table hold success and several kinds
 * of failure.
 */
#include "operations/records/WindowsRemediationAction.h"
#include "operations/records/WindowsRemediationResult.h"

#include "platform/Error.h"
#include "platform/FileContents.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Varies the id and fills the other five fields with fixed text, because the two list checks are
// compared by id.
WindowsRemediationAction action(const char* id)
{
    return WindowsRemediationAction{QString::fromUtf8(id), "Name", "Category", "Low", "No", "Description"};
}

} // namespace

TEST(WindowsRemediationActionTest, ListsCompareIdsExactly)
{
    struct Case {
        const char* id;
        bool eligible, agent;
    };
    // The first eight rows are the bundled ids, six needing eligible items and two open to the
    // agent, with no id in both groups. The last four must match neither list: two differ in
    // letter case, one has a trailing space and one is an unlisted id.
    const Case cases[] = {
        {"CleanUserTemp", true, false},      {"CleanUserDownloads", true, false},
        {"CleanTeamsCache", true, false},    {"CleanOfficeCache", true, false},
        {"ClearSccmOrphans", true, false},   {"DeleteExpiredCertificates", true, false},
        {"FlushDns", false, true},           {"GpUpdate", false, true},
        {"cleanusertemp", false, false},     {"flushdns", false, false},
        {"FlushDns ", false, false},         {"RestartSpooler", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(action(c.id).requiresEligibleItems(), c.eligible) << c.id;
        EXPECT_EQ(action(c.id).supportsAgentExecution(), c.agent) << c.id;
    }
}

TEST(WindowsRemediationActionTest, CatalogDecodesInFileOrderOrFailsWhole)
{
    // The first entry carries an extra key "x", which must be ignored. The ids run b, a, a, so
    // sorting or merging duplicates would break the checks below.
    const auto list = json::decodeBytes<QList<WindowsRemediationAction>>(R"([
        {"id": "b", "name": "B", "category": "C", "risk": "Low", "reboot": "No", "description": "D", "x": 1},
        {"id": "a", "name": "A", "category": "C", "risk": "High", "reboot": "Yes", "description": "E"},
        {"id": "a", "name": "A", "category": "C", "risk": "High", "reboot": "Yes", "description": "E"}
    ])");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], (WindowsRemediationAction{"b", "B", "C", "Low", "No", "D"}));
    EXPECT_EQ(list[1].id, "a");
    EXPECT_EQ(list[2], list[1]);
    EXPECT_TRUE(json::decodeBytes<QList<WindowsRemediationAction>>("[]").isEmpty());

    // One bad entry must fail the whole list instead of being skipped: here the "reboot" key is
    // absent.
    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(
                     R"([{"id": "a", "name": "A", "category": "C", "risk": "Low", "description": "D"}])"),
                 json::DecodingError);
    // A number where text is expected is an error; 1 is not turned into "1".
    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(
                     R"([{"id": "a", "name": "A", "category": "C", "risk": 1, "reboot": "No", "description": "D"}])"),
                 json::DecodingError);
    // A lone object is not accepted as a list of one.
    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(R"({"id": "a"})"), json::DecodingError);
}

TEST(WindowsRemediationResultTest, DecodesEveryFieldAndNullAsAbsent)
{
    // Inside the raw string the doubled backslash is a JSON escape, so the identity holds a single
    // one, as does the C++ literal it is compared with. The warnings value 0 must stay a present
    // 0, while the null error becomes an absent one and the unknown key is passed over.
    const auto r = json::decodeBytes<WindowsRemediationResult>(R"({
        "action": "FlushDns", "mode": "Preview", "identity": "PC01\\admin", "elevated": true,
        "scope": "Machine", "output": "Done", "details": ["a", "b"], "itemCount": 3,
        "warnings": 0, "exitCode": -1, "error": null, "unknown": [1]
    })");
    EXPECT_EQ(r, (WindowsRemediationResult{QStringLiteral("FlushDns"), QStringLiteral("Preview"),
                                           QStringLiteral("PC01\\admin"), true, QStringLiteral("Machine"),
                                           QStringLiteral("Done"), QStringList{"a", "b"}, 3, 0, -1, std::nullopt}));

    // The initializer names just the error, so the ten keys missing from the JSON must leave their
    // fields at the defaults.
    const auto onlyError = json::decodeBytes<WindowsRemediationResult>(R"({"error": "Access is denied."})");
    EXPECT_EQ(onlyError, (WindowsRemediationResult{.error = QStringLiteral("Access is denied.")}));

    EXPECT_THROW(json::decodeBytes<WindowsRemediationResult>(R"({"elevated": "yes"})"), json::DecodingError);
    // A fraction is refused, not cut down to 1.
    EXPECT_THROW(json::decodeBytes<WindowsRemediationResult>(R"({"itemCount": 1.5})"), json::DecodingError);
}

TEST(WindowsRemediationResultTest, PreviewText)
{
    struct Case {
        std::optional<QString> output;
        std::optional<QStringList> details;
        QString text;
    };
    // Output comes first, then a blank line, then the details joined by line breaks; an empty
    // detail in the middle keeps its line. Two empty details would join to a lone line break, yet
    // the expected text is empty. QString compares null and empty as equal, so these rows don't
    // tell the two apart.
    const Case cases[] = {
        {QStringLiteral("Out"), QStringList{"one", "", "three"}, QStringLiteral("Out\n\none\n\nthree")},
        {std::nullopt, std::nullopt, QString()},
        {QString(), QStringList{"", ""}, QString()},
        {std::nullopt, QStringList{"only"}, QStringLiteral("only")},
        {QStringLiteral("Out"), std::nullopt, QStringLiteral("Out")},
    };
    for (const Case& c : cases) {
        WindowsRemediationResult r;
        r.output = c.output;
        r.details = c.details;
        EXPECT_EQ(r.previewText(), c.text);
    }
}

namespace {

// A bundle tree holding `catalog` (when given) as its catalog file.
struct CatalogBundle {
    // dir is already constructed when this body runs, so path() can be used here although the
    // member is declared further down.
    explicit CatalogBundle(const std::optional<QByteArray>& catalog)
    {
        // Without a catalog nothing is written, so even the bundle folder does not exist.
        if (catalog)
            test::writeFile(path() + QStringLiteral("/Contents/Resources/Windows/RemediationCatalog.json"), *catalog);
    }
    QString path() const { return dir.filePath(QStringLiteral("OrvaneConsole.app")); }
    QTemporaryDir dir;
};

// Loads a temporary bundle and names the outcome by its prefix: the kind of exception caught, or
// "(loaded)". The bundle lives until the function returns, so its folder is there for the whole
// load.
QString catalogFailure(const std::optional<QByteArray>& catalog)
{
    CatalogBundle bundle(catalog);
    try {
        WindowsRemediationAction::catalog(Bundle(bundle.path()));
    } catch (const OVError& error) {
        return QStringLiteral("OVError: ") + error.description();
    } catch (const json::DecodingError&) {
        return QStringLiteral("decoding");
    } catch (const Error& error) {
        return QStringLiteral("platform: ") + error.description();
    }
    return QStringLiteral("(loaded)");
}

} // namespace

TEST(WindowsRemediationCatalogTest, TheBundledCatalogHoldsTheActionsInFileOrder)
{
    const QList<WindowsRemediationAction> catalog =
        WindowsRemediationAction::catalog(Bundle(QStringLiteral(ORVANE_TEST_BUNDLE)));
    QStringList ids;
    for (const WindowsRemediationAction& action : catalog) {
        ids.append(action.id);
        EXPECT_FALSE(action.name.isEmpty() || action.description.isEmpty()) << action.id.toStdString();
    }
    // Comparing the full list checks order, count and spelling together, so adding an action to
    // the catalog means updating this list.
    EXPECT_EQ(ids, (QStringList{"CleanUserTemp", "CleanUserDownloads", "CleanTeamsCache", "CleanOfficeCache",
                                "ClearSccmOrphans", "DeleteExpiredCertificates", "FlushDns", "GpUpdate"}));
}

TEST(WindowsRemediationCatalogTest, MissingOrDamagedCopies)
{
    // Half of the real catalog serves as the damaged copy, so that case begins like a valid file
    // and then breaks off.
    const QByteArray bundled = files::readWhole(QStringLiteral(ORVANE_TEST_BUNDLE "/Contents/Resources/Windows/RemediationCatalog.json"));
    // An empty array is a valid catalog, while a missing file has its own message. The last row
    // passes the length 6 explicitly, because its bytes include zeros at which a plain C string
    // would end.
    const struct {
        const char* what;
        std::optional<QByteArray> catalog;
        QString expected;
    } cases[] = {
        {"missing", std::nullopt, "OVError: The bundled Windows remediation catalog is missing."},
        {"empty array", QByteArray("[]"), "(loaded)"},
        {"cut short", bundled.left(bundled.size() / 2), "decoding"},
        {"an object", QByteArray(R"({"id": "FlushDns"})"), "decoding"},
        {"an entry without reboot",
         QByteArray(R"([{"id": "a", "name": "A", "category": "C", "risk": "Low", "description": "D"}])"), "decoding"},
        {"not UTF-8 JSON", QByteArray("\xff\xfe[\0]\0", 6), "decoding"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogFailure(c.catalog), c.expected) << c.what;

    // A folder in place of the file is no catalog either.
    CatalogBundle folder(std::nullopt);
    // mkpath makes the last path component a folder too, so the catalog's path exists but cannot
    // be read as a file.
    QDir().mkpath(folder.path() + QStringLiteral("/Contents/Resources/Windows/RemediationCatalog.json"));
    EXPECT_THROW(WindowsRemediationAction::catalog(Bundle(folder.path())), OVError);
}
