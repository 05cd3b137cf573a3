#include "operations/records/WindowsRemediationAction.h"
#include "operations/records/WindowsRemediationResult.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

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

    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(
                     R"([{"id": "a", "name": "A", "category": "C", "risk": "Low", "description": "D"}])"),
                 json::DecodingError);
    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(
                     R"([{"id": "a", "name": "A", "category": "C", "risk": 1, "reboot": "No", "description": "D"}])"),
                 json::DecodingError);
    EXPECT_THROW(json::decodeBytes<QList<WindowsRemediationAction>>(R"({"id": "a"})"), json::DecodingError);
}

TEST(WindowsRemediationResultTest, DecodesEveryFieldAndNullAsAbsent)
{
    const auto r = json::decodeBytes<WindowsRemediationResult>(R"({
        "action": "FlushDns", "mode": "Preview", "identity": "PC01\\admin", "elevated": true,
        "scope": "Machine", "output": "Done", "details": ["a", "b"], "itemCount": 3,
        "warnings": 0, "exitCode": -1, "error": null, "unknown": [1]
    })");
    EXPECT_EQ(r, (WindowsRemediationResult{QStringLiteral("FlushDns"), QStringLiteral("Preview"),
                                           QStringLiteral("PC01\\admin"), true, QStringLiteral("Machine"),
                                           QStringLiteral("Done"), QStringList{"a", "b"}, 3, 0, -1, std::nullopt}));

    const auto onlyError = json::decodeBytes<WindowsRemediationResult>(R"({"error": "Access is denied."})");
    EXPECT_EQ(onlyError, (WindowsRemediationResult{.error = QStringLiteral("Access is denied.")}));

    EXPECT_THROW(json::decodeBytes<WindowsRemediationResult>(R"({"elevated": "yes"})"), json::DecodingError);
    EXPECT_THROW(json::decodeBytes<WindowsRemediationResult>(R"({"itemCount": 1.5})"), json::DecodingError);
}

TEST(WindowsRemediationResultTest, PreviewText)
{
    struct Case {
        std::optional<QString> output;
        std::optional<QStringList> details;
        QString text;
    };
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
