#include "collect/windows/WindowsDiagnosticPayload.h"

#include "Gzip.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
using Node = WindowsDiagnosticDocument::Node;

namespace {

// A list of `count` objects, each with its Application name; `extra` goes after them.
QByteArray applications(int count, const QByteArray& extra = {})
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "<Obj RefId=\"" + QByteArray::number(i + 10) + "\"><MS><S N=\"Application\">app " + QByteArray::number(i)
            + "</S></MS></Obj>";
    return "<Obj N=\"Applications\" RefId=\"1\"><LST>" + items + extra + "</LST></Obj>";
}

} // namespace

TEST(WindowsPayloadListItemsTest, LateItemsAreCountedAndWhatCanBeReachedIsKept)
{
    // Items past the 600th: counted, not kept, unless a reference names one
    // or the list node's own accessors read it.
    const QByteArray xml = test::clixml(
        "<Ref N=\"Late\" RefId=\"660\" />" + applications(700, "<MS><S N=\"Bag\">late bag</S></MS>")
        + "<Ref N=\"Before\" RefId=\"20\" />");
    const WindowsDiagnosticDocument document = WindowsDiagnosticPayload::parse(test::gzip(xml));
    const auto items = document.value(u"Applications")->list();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 701);
    qsizetype kept = 0;
    for (const Node* item : *items) {
        (void)item;
        ++kept;
    }
    EXPECT_EQ(kept, 601); // the first 600 and the late bag
    EXPECT_EQ(document.display(document.value(u"Late.Application"), 0), u"app 650"_s);
    EXPECT_EQ(document.display(document.value(u"Before.Application"), 0), u"app 10"_s);

    // The grid: 600 rows and its notice, as when every item was kept.
    const QList<DiagnosticBlock> blocks =
        WindowsDiagnosticPayload::blocks(test::gzip(test::clixml(applications(700))), DiagnosticPage::software);
    ASSERT_FALSE(blocks.isEmpty());
    ASSERT_TRUE(blocks.first().table);
    EXPECT_EQ(blocks.first().table->rows.size(), 600);
    EXPECT_EQ(blocks.first().table->rows.last().first(), u"app 599"_s);
    EXPECT_EQ(blocks.first().issue, u"Showing the first 600 rows."_s);
}

TEST(WindowsPayloadListItemsTest, ReferencesTheQuickLookCannotFollowKeepEverything)
{
    // An escaped id, and a '>' inside a value: every item stays.
    for (const QByteArray& reference :
         {QByteArray("<Ref N=\"Late\" RefId=\"&#54;60\" />"), QByteArray("<Ref N=\"Late\" X=\">\" RefId=\"660\" />")}) {
        const WindowsDiagnosticDocument document =
            WindowsDiagnosticPayload::parse(test::gzip(test::clixml(reference + applications(700))));
        const auto items = document.value(u"Applications")->list();
        ASSERT_TRUE(items);
        qsizetype kept = 0;
        for (const Node* item : *items) {
            (void)item;
            ++kept;
        }
        EXPECT_EQ(kept, 700) << reference.constData();
        EXPECT_EQ(document.display(document.value(u"Late.Application"), 0), u"app 650"_s) << reference.constData();
    }
}
