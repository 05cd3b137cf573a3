#include "platform/Bundle.h"
#include "platform/RunningApplications.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using ov::ProcessTableApplications;

QByteArray infoPlist(const QByteArray& identifier)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" + identifier + "</string></dict></plist>\n";
}

// A bundle whose program is a copy of sleep(1).
QString makeBundle(const QString& folder, const QString& name, const QByteArray& identifier)
{
    const QString bundle = folder + u'/' + name + QStringLiteral(".app");
    ov::test::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist(identifier));
    const QString program = bundle + QStringLiteral("/Contents/MacOS/") + name;
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

TEST(RunningApplicationsTest, BundleOfExecutable)
{
    struct Case {
        const char* executable;
        const char* bundle;
    };
    const Case cases[] = {
        {"/Applications/Orvane Agent.app/Contents/MacOS/Orvane Agent", "/Applications/Orvane Agent.app"},
        {"/a/Outer.app/Contents/Inner.app/Contents/MacOS/x", "/a/Outer.app/Contents/Inner.app"},
        {"/usr/bin/sleep", ""},
        {"/a/Agent.app/Contents/MacOS/", ""},
        {"/a/Agent.app/Contents/MacOS/sub/x", ""},
        {"/a/.app/Contents/MacOS/x", ""},
        {"relative/Agent.app/Contents/MacOS/x", ""},
        {"/a/Agent.app/Contents/Resources/x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessTableApplications::bundleOfExecutable(QString::fromUtf8(c.executable)),
                  QString::fromUtf8(c.bundle))
            << c.executable;
}

TEST(RunningApplicationsTest, FindsARunningBundleProgram)
{
    QTemporaryDir dir;
    const QString agent = makeBundle(dir.path(), QStringLiteral("Orvane Agent"), "dev.quenby.orvane.agent");
    const QString other = makeBundle(dir.path(), QStringLiteral("Other"), "dev.quenby.other");
    QProcess first, second, third;
    for (auto [process, program] : {std::pair{&first, agent}, std::pair{&second, agent}, std::pair{&third, other}}) {
        process->start(program, {QStringLiteral("60")});
        ASSERT_TRUE(process->waitForStarted());
    }
    const auto pids = ov::RunningApplications::system().withBundleIdentifier(QStringLiteral("dev.quenby.orvane.agent"));
    EXPECT_TRUE(pids.contains(first.processId()));
    EXPECT_TRUE(pids.contains(second.processId()));
    EXPECT_FALSE(pids.contains(third.processId()));
    EXPECT_FALSE(pids.contains(qint64(::getpid())));
    EXPECT_TRUE(ov::RunningApplications::system().withBundleIdentifier(QStringLiteral("dev.quenby.orvane.Agent")).isEmpty());
    for (QProcess* process : {&first, &second, &third}) {
        process->kill();
        process->waitForFinished();
    }
    EXPECT_TRUE(ov::RunningApplications::system().withBundleIdentifier(QStringLiteral("dev.quenby.orvane.agent")).isEmpty());
}

TEST(RunningApplicationsTest, ReadsAProcessTableTree)
{
    QTemporaryDir dir;
    const QString agent = makeBundle(dir.path(), QStringLiteral("Orvane Agent"), "dev.quenby.orvane.agent");
    const QString root = dir.filePath(QStringLiteral("proc"));
    const auto link = [&](const QString& entry, const QString& target) {
        QDir().mkpath(root + u'/' + entry);
        ASSERT_TRUE(QFile::link(target, root + u'/' + entry + QStringLiteral("/exe")));
    };
    link(QStringLiteral("41"), agent);
    link(QStringLiteral("42"), QStringLiteral("/usr/bin/sleep"));
    link(QStringLiteral("self"), agent);                          // not a process id
    QDir().mkpath(root + QStringLiteral("/43"));                  // no link: another user's process
    link(QStringLiteral("44"), dir.filePath(QStringLiteral("Gone.app/Contents/MacOS/Gone")));

    const ProcessTableApplications table(root);
    EXPECT_EQ(table.withBundleIdentifier(QStringLiteral("dev.quenby.orvane.agent")), (QList<qint64>{41}));
    EXPECT_EQ(ov::Bundle(dir.filePath(QStringLiteral("Orvane Agent.app"))).identifier(),
              QStringLiteral("dev.quenby.orvane.agent"));
    EXPECT_EQ(ov::Bundle(dir.filePath(QStringLiteral("Gone.app"))).identifier(), std::nullopt);
}

} // namespace
