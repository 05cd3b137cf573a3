/*
 * Checks how ScheduledTaskTarget tells a Windows PC from a Mac, and how its Windows case runs the
 * task program on a PC. The first test builds each kind of target and looks at its case and
 * platform name. The second sends a change through a fake PC, then compares the parsed snapshot or
 * the error text, and the request the PC received.
 */
#include "TestBundle.h"
#include "TestPC.h"
#include "collect/windows/ScheduledTaskTarget.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(ScheduledTaskTargetTest, PlatformOfEachCase)
{
    // Declared first so that it is destroyed last: its destructor resets the main bundle.
    const test::TestBundle bundle({QStringLiteral("DirectDiagnostics.ps1")});
    const DirectWinRM winRM(WinRMTarget(QStringLiteral("pc01"), 5986), WinRMAuthentication::integrated());

    const auto windows = ScheduledTaskTarget::windows(winRM);
    ASSERT_NE(windows.asWindows(), nullptr);
    EXPECT_EQ(windows.asWindows()->winRM.target().host(), QStringLiteral("pc01"));
    EXPECT_EQ(windows.platform(), QStringLiteral("Windows Task Scheduler"));

    const auto local = ScheduledTaskTarget::mac();
    // Fatal, since the next line dereferences the pointer.
    ASSERT_NE(local.asMac(), nullptr);
    EXPECT_FALSE(local.asMac()->ssh.has_value());
    EXPECT_EQ(local.platform(), QStringLiteral("macOS LaunchAgents"));

    // The address joins user and host only; the port is not part of it.
    const auto remote = ScheduledTaskTarget::mac(MacSSHTarget(QStringLiteral("mac.local"), QStringLiteral("ann"), QStringLiteral("22")));
    ASSERT_NE(remote.asMac(), nullptr);
    EXPECT_EQ(remote.asMac()->ssh->address(), QStringLiteral("ann@mac.local"));
    EXPECT_EQ(remote.platform(), QStringLiteral("macOS LaunchAgents"));
}

} // namespace
} // namespace ov

namespace ov {
namespace {

TEST(ScheduledTaskTargetTest, WindowsRunsThePCsTaskProgram)
{
    // Each case gives the PC's answer line, the time passed to apply, the request the PC must see,
    // and the error text, empty when apply should succeed. With a time of 6:45 the request carries
    // hour 6 and minute 45; with no time it holds the operation alone.
    const struct {
        const char* what;
        QByteArray line;
        std::optional<ScheduledTaskTime> time;
        QJsonObject request;
        QString failure;
    } cases[] = {
        {"a schedule change",
         R"({"tasks":[{"id":"\\Orvane\\Check","name":"Check","state":"Ready","approved":true,"hour":6,"minute":45}],"reserved":true,"message":"Done."})",
         ScheduledTaskTime::make(6, 45), {{"operation", "schedule"}, {"hour", 6}, {"minute", 45}}, {}},
        {"the PC's error, even beside tasks", R"({"error":"Access is denied.","tasks":[],"reserved":false})",
         std::nullopt, {{"operation", "schedule"}}, "Access is denied."},
        {"no reserved member", R"({"tasks":[]})", std::nullopt, {{"operation", "schedule"}},
         "The data couldn’t be read because “reserved” is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = c.line;
        // The output also has an earlier marked line with other JSON, so the first case passes
        // only if the last marked line is the one read.
        test::TestPC pc([answer](const test::FakeWinRM::Command&) { return test::markedOutput("OV_TASKS ", answer); });
        const auto target = ScheduledTaskTarget::windows(pc.client());
        // When apply throws, the checks inside are skipped and the error text is compared below. A
        // failed ASSERT leaves only this lambda, so the checks after it still run.
        const QString failure = test::failureOf([&] {
            const ScheduledTaskSnapshot snapshot = target.apply(ScheduledTaskChange::schedule, c.time);
            ASSERT_EQ(snapshot.tasks.size(), 1);
            EXPECT_EQ(snapshot.tasks[0].id, QStringLiteral("\\Orvane\\Check"));
            EXPECT_EQ(snapshot.tasks[0].minute, 45);
            EXPECT_EQ(snapshot.message, QStringLiteral("Done."));
            EXPECT_TRUE(snapshot.reserved);
        });
        EXPECT_EQ(failure, c.failure.isEmpty() ? QStringLiteral("(returned)") : c.failure);
        // These hold for the failing cases too: an error in the answer must not leave a shell
        // open.
        EXPECT_EQ(pc.command().runner, QStringLiteral("DirectScheduledTasks.ps1"));
        EXPECT_EQ(pc.command().request, c.request);
        pc.expectClosedAndClean();
    }
}

} // namespace
} // namespace ov
