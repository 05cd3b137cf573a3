/*
 * Pins down the value types behind scheduled tasks: the texts of the changes, the range of a time
 * of day and the JSON form of a snapshot. All three refuse bad input instead of repairing it, the
 * first two by returning nothing and the decoder by throwing.
 */
#include "operations/records/ScheduledTaskChange.h"
#include "operations/records/ScheduledTaskSnapshot.h"
#include "operations/records/ScheduledTaskTime.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

TEST(ScheduledTaskChangeTest, SixCasesWithTheirTexts)
{
    // The order counts, as the loop compares by index with allCases.
    const char* texts[] = {"list", "install", "run", "enable", "disable", "schedule"};
    const auto& all = ScheduledTaskChange::allCases();
    ASSERT_EQ(all.size(), std::size(texts));
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(texts[i]));
        // The text must lead back to the same case, and a change built from the bare value must
        // hash like the listed one, as equal keys in a QHash have to.
        EXPECT_EQ(ScheduledTaskChange::fromRawValue(all[i].rawValue()), all[i]);
        EXPECT_EQ(qHash(all[i]), qHash(ScheduledTaskChange(all[i].value())));
    }
    // Matching is exact: other letter case, a blank on either side or an empty text gives no
    // change.
    for (const char* bad : {"List", "RUN", " run", "run ", "", "delete"})
        EXPECT_EQ(ScheduledTaskChange::fromRawValue(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(ScheduledTaskTimeTest, OnlyValidTimes)
{
    struct Case {
        int hour, minute;
        bool valid;
    };
    // Both ends are included, so 0:00 and 23:59 pass, while 24, 60 and -1 are refused and not
    // wrapped or clamped.
    const Case cases[] = {
        {0, 0, true}, {23, 59, true}, {9, 5, true}, {24, 0, false}, {0, 60, false}, {-1, 0, false}, {0, -1, false},
    };
    for (const Case& c : cases) {
        const auto time = ScheduledTaskTime::make(c.hour, c.minute);
        EXPECT_EQ(time.has_value(), c.valid) << c.hour << ":" << c.minute;
        if (time) {
            EXPECT_EQ(time->hour(), c.hour);
            EXPECT_EQ(time->minute(), c.minute);
        }
    }
}

TEST(ScheduledTaskSnapshotTest, DecodesEveryField)
{
    // The unknown key "extra" is ignored. In the second task the absent keys and the null result
    // all decode to empty optionals, and the message keeps its outer blanks.
    const auto s = json::decodeBytes<ScheduledTaskSnapshot>(R"({
        "tasks": [
            {"id": "managed", "name": "Disk", "state": "Ready", "lastRun": "today", "nextRun": "tomorrow",
             "result": "0", "approved": true, "hour": 9, "minute": 5, "extra": 1},
            {"id": "other", "name": "Other", "state": "Disabled", "approved": false, "result": null}
        ],
        "message": " Installed. ",
        "reserved": true
    })");
    ASSERT_EQ(s.tasks.size(), 2);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(s.tasks[0], (ScheduledTaskEntry{"managed", "Disk", "Ready", QStringLiteral("today"),
                                              QStringLiteral("tomorrow"), QStringLiteral("0"), true, 9, 5}));
    EXPECT_EQ(s.tasks[1], (ScheduledTaskEntry{"other", "Other", "Disabled", {}, {}, {}, false, {}, {}}));
    EXPECT_EQ(s.message, QStringLiteral(" Installed. "));
    EXPECT_TRUE(s.reserved);
}

TEST(ScheduledTaskSnapshotTest, MalformedDocumentsFailWhole)
{
    // Each document has a single fault. A fractional hour is not rounded, although the hour itself
    // may be absent, and one bad task rejects the whole document instead of being skipped.
    const char* documents[] = {
        R"({"tasks": []})",                                                                 // no reserved
        R"({"tasks": [], "reserved": 1})",                                                  // wrong type
        R"({"reserved": false})",                                                           // no tasks
        R"({"tasks": [{"id": "a", "name": "A", "state": "Ready"}], "reserved": false})",    // no approved
        R"({"tasks": [{"id": "a", "name": "A", "state": "Ready", "approved": true, "hour": 9.5}], "reserved": false})",
        R"({"tasks": [{"id": 1, "name": "A", "state": "Ready", "approved": true}], "reserved": false})",
        R"({"tasks": [null], "reserved": false})",
    };
    for (const char* document : documents)
        EXPECT_THROW(json::decodeBytes<ScheduledTaskSnapshot>(document), json::DecodingError) << document;
}
