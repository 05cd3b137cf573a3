/*
 * Posts display changes to the session's settings route, one at a time, and applies the settings
 * that come back. Monitor stepping and input blocking each build a one-key change and pass it to
 * changeDisplay, so changingDisplay_ guards them both. While that flag is set, send and draw
 * refuse new input and drawings.
 */
#include "support/model/SupportViewer.h"

namespace ov {

void SupportViewer::changeDisplay(const QJsonObject& changes)
{
    // Without full display settings support, a change passes only if quality is its sole key;
    // quality together with monitor is refused whole.
    const bool allowed = supportsDisplaySettings_
                         || (supportsStreamQuality_ && changes.size() == 1 && changes.contains(QStringLiteral("quality")));
    if (!allowed || changingDisplay_ || !viewer_ || !route_)
        return;
    // Set before the pointer is released, so send already refuses new input when the release is
    // queued.
    assign(changingDisplay_, true);
    // Input aimed at the old monitor must not land on the new one.
    if (changes.contains(QStringLiteral("monitor")))
        releasePointer();

    SupportJob job;
    displayTask_ = job;
    const API api = *viewer_;
    job.run<SessionState::Settings>(
        this,
        [api, path = *route_ + QStringLiteral("/settings"), changes](std::stop_token stop) {
            return api.json<SessionState::Settings>(stop, path, changes);
        },
        [this, job](JobOutcome<SessionState::Settings> outcome) {
            if (!job.isCancelled()) {
                if (outcome.value) {
                    applySettings(*outcome.value);
                    if (revision_ && *revision_ < minimumRevision_)
                        resetFrame();
                    setInputError(std::nullopt);
                } else {
                    setInputError(failureText(outcome.error));
                }
            }
            // Cleared after a cancelled job too, or later changes would be refused.
            assign(changingDisplay_, false);
            displayTask_.reset();
        });
}

void SupportViewer::stepMonitor(int offset)
{
    if (!host_ || host_->monitors.size() < 2)
        return;
    const QList<SessionState::Host::Monitor>& monitors = host_->monitors;
    const QString current = host_->selectedMonitor.value_or(monitorSelection_);
    const qsizetype n = monitors.size();
    qsizetype index = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (monitors[i].id == current) {
            index = i;
            break;
        }
    qsizetype target;
    // Wraps at both ends: with 3 monitors, index 0 and offset -1 give (-1 % 3 + 3) % 3 = 2,
    // because % keeps the sign. If the current id is not listed, stepping back picks the last
    // monitor and stepping forward the first.
    if (index >= 0)
        target = ((index + offset) % n + n) % n;
    else
        target = offset < 0 ? n - 1 : 0;
    changeDisplay(QJsonObject{{QStringLiteral("monitor"), monitors[target].id}});
}

void SupportViewer::setBlockInput(bool block)
{
    if (!controlRequested_)
        return;
    if (block && !canBlockRemoteInput())
        return;
    changeDisplay(QJsonObject{{QStringLiteral("blockInput"), block}});
}

} // namespace ov
