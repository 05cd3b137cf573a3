#include "workspace/LocalAgentEvidence.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

struct FixedApplications final : RunningApplications {
    QList<qint64> pids;
    QList<qint64> withBundleIdentifier(const QString& identifier) const override
    {
        return identifier == agentBundleIdentifier ? pids : QList<qint64>{};
    }
};

void installAgent(const QString& folder, const QByteArray& identifier)
{
    test::writeFile(folder + QStringLiteral("/Orvane Agent.app/Contents/Info.plist"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>" + identifier + "</string></dict></plist>\n");
}

TEST(LocalAgentEvidenceTest, RunningThenInstalledThenNotFound)
{
    QTemporaryDir dir;
    const QString system = dir.filePath(QStringLiteral("Applications"));
    const QString user = dir.filePath(QStringLiteral("home/Applications"));
    FixedApplications applications;
    const AgentSearch search{&applications, {system, user}};
    const auto expect = [&](DetectionState state, const char* text, const char* detail) {
        const DetectionResult result = localAgentEvidence(search);
        EXPECT_EQ(result.state, state);
        EXPECT_EQ(result.text, QString::fromUtf8(text));
        EXPECT_EQ(result.detail, QString::fromUtf8(detail));
    };

    expect(DetectionState::notTested, "Not found", "No native agent process or bundle in the standard Applications folders.");
    // A bundle of that name with another identifier does not count.
    installAgent(system, "dev.quenby.orvane.Agent");
    expect(DetectionState::notTested, "Not found", "No native agent process or bundle in the standard Applications folders.");
    installAgent(user, "dev.quenby.orvane.agent");
    expect(DetectionState::pass, "Detected", "Found the native agent bundle in an Applications folder.");
    // Running wins, whatever lies in the folders.
    applications.pids = {4242};
    expect(DetectionState::pass, "Running", "The native Orvane agent process is running on this Mac.");
    EXPECT_EQ(AgentSearch::defaultApplicationFolders().value(0), QStringLiteral("/Applications"));
    EXPECT_TRUE(AgentSearch::defaultApplicationFolders().value(1).endsWith(QStringLiteral("/Applications")));
}

} // namespace
} // namespace ov
