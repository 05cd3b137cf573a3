/*
 * Checks the names reported for the machine and for the user running the tests. Parsing of the
 * pretty host name works on literal text, while the login and full names are compared with what
 * the system's own id and getent commands print for this process.
 */
#include "platform/HostInfo.h"
#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ov;

TEST(HostInfoTest, PrettyHostNameFromMachineInfo)
{
    struct Row {
        const char* text;
        std::optional<QString> name;
    };
    // Both quote styles and backslash escapes are undone, and a commented line is ignored. When
    // the key is repeated the last assignment wins, and an empty value counts as no name at all.
    const Row rows[] = {
        {"PRETTY_HOSTNAME=\"Ada’s Laptop\"\nCHASSIS=laptop\n", QStringLiteral("Ada’s Laptop")},
        {"PRETTY_HOSTNAME='Lab \"A\"'", QStringLiteral("Lab \"A\"")},
        {"PRETTY_HOSTNAME=Plain\\ Name", QStringLiteral("Plain Name")},
        {"# PRETTY_HOSTNAME=Commented\nICON_NAME=computer", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"", std::nullopt},
        {"PRETTY_HOSTNAME=\"First\"\nPRETTY_HOSTNAME=\"Second\"", QStringLiteral("Second")},
        {"", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(host::prettyHostName(QByteArray(r.text)), r.name) << r.text;
}

TEST(HostInfoTest, ComputerNameFallsBackToTheNetworkName)
{
    const QString name = host::computerName();
    EXPECT_FALSE(name.isEmpty());
    // The localized name has priority and the network name is used only when it is absent, so this
    // holds on machines with or without a pretty name.
    EXPECT_EQ(name, host::localizedComputerName().value_or(host::networkHostName()));
}

TEST(HostInfoTest, LoginNameIsTheUserOfTheProcess)
{
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/id");
    request.arguments = {QStringLiteral("-un")};
    request.environment = {QByteArrayLiteral("PATH=/usr/bin:/bin"), QByteArrayLiteral("LC_ALL=C")};
    const ProcessResult result = runProcess(request, {});
    // These two assertions end the test early, so a failed command isn't reported as a wrong login
    // name.
    ASSERT_EQ(result.status, ProcessResult::Status::exited);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(host::loginName(), QString::fromLocal8Bit(result.output).trimmed());
    EXPECT_FALSE(host::loginName().isEmpty());
}

TEST(HostInfoTest, FullUserNameIsTheFirstPartOfTheComment)
{
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/getent");
    request.arguments = {QStringLiteral("passwd"), QString::number(::getuid())};
    request.environment = {QByteArrayLiteral("PATH=/usr/bin:/bin"), QByteArrayLiteral("LC_ALL=C")};
    const ProcessResult result = runProcess(request, {});
    ASSERT_EQ(result.status, ProcessResult::Status::exited);
    ASSERT_EQ(result.exitCode, 0);
    // A passwd entry has seven fields separated by colons, and the comment is at index 4.
    // Splitting an empty comment still yields one empty element, so first() has something to
    // return.
    const QByteArrayList entry = result.output.trimmed().split(':');
    ASSERT_EQ(entry.size(), 7);
    EXPECT_EQ(host::fullUserName(), QString::fromLocal8Bit(entry.at(4).split(',').first()));
}
