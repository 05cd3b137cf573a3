#pragma once

#include "collect/mac/LocalDiagnosticsRead.h"
#include "collect/mac/ScanOptions.h"
#include "platform/Clock.h"
#include "service/API.h"
#include "workspace/ProbeRun.h"

#include <QList>

#include <functional>
#include <optional>

namespace ov {

// One scan: the chosen pages one after another, each over the transport the
// target has (the probe's WinRM client, This Mac or a verified Mac over SSH,
// or the enrolled agent), publishing each reading or failure as it comes.
// A page failure never stops the scan; only Cancelled leaves run().
class ScanRun {
public:
    struct Sources {
        LocalDiagnostics::LocalSources local;
        const Clock* clock = &Clock::system();
        const Clock* agentClock = &Clock::continuous();
    };

    // Arguments, read-only during the run. `pages` are in page order.
    QList<DiagnosticPage> pages;
    ScanOptions options;
    std::optional<API> api;
    bool save = false;
    Sources sources;
    // Writes the snapshot of the collected readings, on the model's thread.
    std::function<void(QList<LocalReading>)> saveSnapshot;

    void run(ProbeRun& run);

    // The block of an agent page of a Mac that is neither storage nor a
    // Windows payload: the JSON object's members as fields, by key.
    static DiagnosticBlock jsonBlock(DiagnosticPage page, const QByteArray& bytes);

private:
    LocalReading collect(const ProbeRun& run, DiagnosticPage page) const;
    LocalReading agentPage(const ProbeRun& run, DiagnosticPage page) const;

    // Chosen when the task starts.
    std::optional<MacSSHTarget> ssh_;
    std::optional<DirectWinRM> winRM_;
    std::optional<FleetDevice> device_;
};

} // namespace ov
