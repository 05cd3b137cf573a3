#include "platform/HostInfo.h"

#include <gtest/gtest.h>

using namespace ov;

TEST(HostInfoTest, PrettyHostNameFromMachineInfo)
{
    struct Row {
        const char* text;
        std::optional<QString> name;
    };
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
    EXPECT_EQ(name, host::localizedComputerName().value_or(host::networkHostName()));
}
