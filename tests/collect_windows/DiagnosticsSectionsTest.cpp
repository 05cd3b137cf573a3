/*
 * Pins the section names for both kinds of agent, exact in spelling, letter case and order. The
 * Windows list is also compared with the pages, so a page added, dropped or moved on one side
 * alone fails here.
 */
#include "collect/windows/DiagnosticsSections.h"
#include "diagnostics/model/DiagnosticPage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;

TEST(DiagnosticsSectionsTest, MacAgentSections)
{
    EXPECT_EQ(Diagnostics::sections, (QStringList{QStringLiteral("Probe"), QStringLiteral("Hardware"),
                                                  QStringLiteral("Storage"), QStringLiteral("Performance")}));
}

TEST(DiagnosticsSectionsTest, WindowsAgentSectionsFollowThePages)
{
    // Gathers the names in allCases order, so the comparison below covers order as well as
    // content.
    QStringList pageSections;
    for (DiagnosticPage page : DiagnosticPage::allCases())
        pageSections.append(page.windowsSection());
    EXPECT_EQ(Diagnostics::windowsSections, pageSections);
    ASSERT_EQ(Diagnostics::windowsSections.size(), 12);
    EXPECT_EQ(Diagnostics::windowsSections.first(), QStringLiteral("Probe"));
    EXPECT_EQ(Diagnostics::windowsSections.last(), QStringLiteral("WindowsHealth"));
}

TEST(DiagnosticsSectionsTest, NamesAreExact)
{
    EXPECT_TRUE(Diagnostics::sections.contains(QStringLiteral("Storage")));
    EXPECT_TRUE(Diagnostics::windowsSections.contains(QStringLiteral("Storage")));
    EXPECT_TRUE(Diagnostics::windowsSections.contains(QStringLiteral("Network")));
    // Network belongs to the Windows list alone, and contains compares letter case by default.
    EXPECT_FALSE(Diagnostics::sections.contains(QStringLiteral("Network")));
    EXPECT_FALSE(Diagnostics::windowsSections.contains(QStringLiteral("storage")));
}
