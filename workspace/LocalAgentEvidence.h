#pragma once

#include "platform/RunningApplications.h"
#include "targets/Detection.h"

#include <QStringList>

namespace ov {

// Where This Mac's agent is looked for.
struct AgentSearch {
    const RunningApplications* applications = &RunningApplications::system();
    // Searched in this order for "Orvane Agent.app".
    QStringList applicationFolders = defaultApplicationFolders();

    // "/Applications", then "Applications" in the user's home folder.
    static QStringList defaultApplicationFolders();
};

inline const QString agentBundleIdentifier = QStringLiteral("dev.quenby.orvane.agent");

// The AGENT row of This Mac: the agent running, else its bundle installed in
// an Applications folder (with the agent's identifier, exactly), else not found.
DetectionResult localAgentEvidence(const AgentSearch& search = {});

} // namespace ov
