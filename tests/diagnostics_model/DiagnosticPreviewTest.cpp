/*
 * Pins the placeholder blocks that stand in for a diagnostic before it has been scanned. Each test
 * builds one kind of preview and checks both what it fills in and which optional parts stay
 * absent.
 */
#include "diagnostics/model/DiagnosticPreview.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;

TEST(DiagnosticPreviewTest, FieldBlockHasOnePendingFieldPerLabelInOrder)
{
    const DiagnosticBlock block = DiagnosticPreview::fields(u"Device"_s, {u"Device"_s, u"Uptime"_s});
    EXPECT_EQ(block.title, u"Device"_s);
    ASSERT_EQ(block.fields.size(), 2);
    EXPECT_EQ(block.fields[0], (DiagnosticField{u"Device"_s, u"Pending scan"_s}));
    EXPECT_EQ(block.fields[1], (DiagnosticField{u"Uptime"_s, u"Pending scan"_s}));
    // The optional parts must be absent, not just empty, because block equality treats an empty
    // issue or table as different from none.
    EXPECT_FALSE(block.detail);
    EXPECT_FALSE(block.issue);
    EXPECT_FALSE(block.table);
}

TEST(DiagnosticPreviewTest, TableBlockCarriesOnlyItsTable)
{
    const DiagnosticBlock block = DiagnosticPreview::table(u"Routes"_s, {u"A"_s, u"B"_s}, {{u"1"_s, u"2"_s}});
    EXPECT_EQ(block.title, u"Routes"_s);
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_FALSE(block.detail);
    EXPECT_FALSE(block.issue);
    ASSERT_TRUE(block.table);
    EXPECT_EQ(block.table->columns, (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(block.table->rows, (QList<QStringList>{{u"1"_s, u"2"_s}}));
}

TEST(DiagnosticPreviewTest, StorageTilesPendInTheSizeColumnWithAnEmptyScope)
{
    const DiagnosticBlock block = DiagnosticPreview::storageTiles({u"Downloads"_s, u"User Temp"_s});
    EXPECT_EQ(block.title, u"Quick Storage Readouts"_s);
    EXPECT_TRUE(block.fields.isEmpty());
    EXPECT_FALSE(block.issue);
    ASSERT_TRUE(block.table);
    EXPECT_EQ(block.table->columns, (QStringList{u"Location"_s, u"Size"_s, u"Scope"_s}));
    // A tile is a three-column row: the name given, the pending text under Size, and a blank Scope
    // cell that keeps the row as wide as the header.
    const QList<QStringList> rows{{u"Downloads"_s, u"Pending scan"_s, QString()},
                                  {u"User Temp"_s, u"Pending scan"_s, QString()}};
    EXPECT_EQ(block.table->rows, rows);
}
