#include "targets/Detection.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>


using namespace ov;

TEST(DetectionTest, MethodsInRowOrder)
{
    struct Row {
        const char* raw;
        const char* title;
        std::optional<quint16> port;
    };
    const Row rows[] = {
        {"dns", "DNS", std::nullopt},
        {"ping", "PING", std::nullopt},
        {"ssh", "SSH 22", 22},
        {"sshAuth", "SSH AUTH", std::nullopt},
        {"winRMHTTP", "WINRM 5985", 5985},
        {"winRMHTTPS", "WINRM 5986", 5986},
        {"rpc", "RPC 135", 135},
        {"smb", "SMB 445", 445},
        {"management", "MGMT", std::nullopt},
        {"agent", "AGENT", std::nullopt},
    };
    const auto& all = DetectionMethod::allCases();
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(rows[i].raw));
        EXPECT_EQ(all[i].title(), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(all[i].port(), rows[i].port);
        EXPECT_EQ(all[i].id(), all[i]);
        EXPECT_EQ(DetectionMethod::fromRawValue(all[i].rawValue()), all[i]);
    }
}

TEST(DetectionTest, RawValuesAreExact)
{
    EXPECT_EQ(DetectionMethod::fromRawValue(u"ssh"), DetectionMethod::ssh);
    EXPECT_FALSE(DetectionMethod::fromRawValue(u"SSH"));
    EXPECT_FALSE(DetectionMethod::fromRawValue(u" dns"));
    EXPECT_FALSE(DetectionMethod::fromRawValue(u"SSH 22"));

    const char* words[] = {"Untested", "Testing", "Pass", "Fail", "N/A"};
    const DetectionState states[] = {DetectionState::notTested, DetectionState::testing, DetectionState::pass,
                                     DetectionState::fail, DetectionState::notApplicable};
    for (size_t i = 0; i < std::size(words); ++i) {
        EXPECT_EQ(states[i].rawValue(), QString::fromUtf8(words[i]));
        EXPECT_EQ(DetectionState::fromRawValue(QString::fromUtf8(words[i])), states[i]);
    }
    EXPECT_FALSE(DetectionState::fromRawValue(u"pass"));
    EXPECT_FALSE(DetectionState::fromRawValue(u"notTested"));
}

TEST(DetectionTest, ResultTextDefaultsToTheStateWord)
{
    const DetectionResult plain(DetectionState::pass, QStringLiteral("Received an ICMP echo reply."));
    EXPECT_EQ(plain.state, DetectionState::pass);
    EXPECT_EQ(plain.detail, QStringLiteral("Received an ICMP echo reply."));
    EXPECT_EQ(plain.text, QStringLiteral("Pass"));

    const DetectionResult custom(DetectionState::notApplicable, QStringLiteral("No agent."), QStringLiteral("None"));
    EXPECT_EQ(custom.text, QStringLiteral("None"));
}

TEST(DetectionTest, NetworkResultsSubscript)
{
    TargetNetworkResults results;
    results.resolvedHost = QStringLiteral("server01");
    results.detections.insert(DetectionMethod::dns, DetectionResult(DetectionState::fail, QStringLiteral("No.")));
    ASSERT_TRUE(results[DetectionMethod::dns]);
    EXPECT_EQ(results[DetectionMethod::dns]->text, QStringLiteral("Fail"));
    EXPECT_FALSE(results[DetectionMethod::agent]);
}
