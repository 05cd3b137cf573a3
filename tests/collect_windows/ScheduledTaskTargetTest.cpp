#include "TestBundle.h"
#include "collect/windows/ScheduledTaskTarget.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(ScheduledTaskTargetTest, PlatformOfEachCase)
{
    const test::TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    const DirectWinRM winRM(WinRMTarget(QStringLiteral("pc01"), 5986), WinRMAuthentication::integrated());

    const auto windows = ScheduledTaskTarget::windows(winRM);
    ASSERT_NE(windows.asWindows(), nullptr);
    EXPECT_EQ(windows.asWindows()->winRM.target().host(), QStringLiteral("pc01"));
    EXPECT_EQ(windows.platform(), QStringLiteral("Windows Task Scheduler"));

    const auto local = ScheduledTaskTarget::mac();
    ASSERT_NE(local.asMac(), nullptr);
    EXPECT_FALSE(local.asMac()->ssh.has_value());
    EXPECT_EQ(local.platform(), QStringLiteral("macOS LaunchAgents"));

    const auto remote = ScheduledTaskTarget::mac(MacSSHTarget(QStringLiteral("mac.local"), QStringLiteral("ann"), QStringLiteral("22")));
    ASSERT_NE(remote.asMac(), nullptr);
    EXPECT_EQ(remote.asMac()->ssh->address(), QStringLiteral("ann@mac.local"));
    EXPECT_EQ(remote.platform(), QStringLiteral("macOS LaunchAgents"));
}

} // namespace
} // namespace ov
