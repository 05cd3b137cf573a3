/*
 * Decides whether the agent is present on this Mac by trying the stronger sign first: a running
 * process, then an installed bundle, then a "Not found" row that counts as not tested rather than
 * failed.
 */
#include "workspace/LocalAgentEvidence.h"

#include "platform/Bundle.h"

#include <QDir>

namespace ov {

QStringList AgentSearch::defaultApplicationFolders()
{
    return {QStringLiteral("/Applications"), QDir::homePath() + QStringLiteral("/Applications")};
}

DetectionResult localAgentEvidence(const AgentSearch& search)
{
    // With a null applications pointer the process check is skipped and only the folders decide.
    if (search.applications && !search.applications->withBundleIdentifier(agentBundleIdentifier).isEmpty())
        return DetectionResult(DetectionState::pass,
                               QStringLiteral("The native Orvane agent process is running on this Mac."),
                               QStringLiteral("Running"));
    for (const QString& folder : search.applicationFolders) {
        // The identifier is compared because the bundle's file name alone would not show that it
        // is the agent.
        if (Bundle(folder + QStringLiteral("/Orvane Agent.app")).identifier() == agentBundleIdentifier)
            return DetectionResult(DetectionState::pass,
                                   QStringLiteral("Found the native agent bundle in an Applications folder."),
                                   QStringLiteral("Detected"));
    }
    return DetectionResult(DetectionState::notTested,
                           QStringLiteral("No native agent process or bundle in the standard Applications folders."),
                           QStringLiteral("Not found"));
}

} // namespace ov
