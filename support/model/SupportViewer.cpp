/*
 * Runs a support session as a polling loop on a worker that changes the viewer only through
 * functions posted to the GUI thread. start() launches runMonitor(), which requests the session,
 * swaps the ticket for a viewer token, then polls state and, while the session is active, frames.
 * applyActive() and applyFrame() copy each result into the observable fields, and finishMonitor()
 * clears them when the loop ends. viewer_ and route_ together mean that a session is still to be
 * ended at the service; closeRemote() uses them up. Display revisions tie frames, queued input and
 * drawings to one screen layout.
 */
#include "support/model/SupportViewer.h"

#include "service/Empty.h"
#include "service/OVError.h"
#include "support/model/FrameDecoder.h"
#include "support/model/SupportRecords.h"

#include <chrono>

namespace ov {

using namespace std::chrono_literals;

// What the monitor job was started with: copies, never the viewer's fields.
struct SupportViewer::Plan {
    FleetDevice device;
    QString reason;
    QString mode;
    bool unattended = false;
    // Carries the operator's token. The job uses it for the session request, then takes only its
    // base and transport for the APIs built later.
    API api;
};

// One frame poll as the monitor job read it. The job decodes the picture
// only when frame time or revision changed since the frame it decoded last,
// and hands on that last picture otherwise.
struct SupportViewer::FrameReply {
    int status = 0;
    std::optional<qint64> revision;
    std::optional<QString> frameTime;
    qint64 displayRevision = 0; // of this cycle's state poll
    QImage image;
};

namespace {

// Reads a whole decimal number: " 12 " gives 12, while a missing or blank header, "12a" or a value
// beyond 64 bits gives none. None thus stays distinct from a real 0.
std::optional<qint64> integerHeader(const HttpsResponse& response, const QByteArray& name)
{
    const std::optional<QByteArray> value = response.headers.value(name);
    if (!value)
        return std::nullopt;
    const QByteArray text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

SupportViewer::SupportViewer(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), chat_(clock), nextMoveAt_(clock.now())
{
}

SupportViewer::~SupportViewer()
{
    // The jobs are only asked to stop, not waited for. The end request that follows is a task
    // without a receiver, so it does not depend on this object.
    for (std::optional<SupportJob>* job : {&monitor_, &inputTask_, &displayTask_, &drawingTask_})
        if (*job)
            (*job)->cancel();
    closeRemote();
}

void SupportViewer::setImage(QImage image)
{
    // Clearing an already empty picture emits nothing, which matters because resetFrame() runs on
    // every poll without a usable frame. Other pictures are announced without comparing their
    // pixels.
    if (image.isNull() && image_.isNull())
        return;
    image_ = std::move(image);
    emit changed();
}

// --- start and the monitor job ------------------------------------------

void SupportViewer::start(const FleetDevice& device, const QString& reason, const QString& mode, bool unattended,
                          const API& api)
{
    // monitor_ stays set after stop() until finishMonitor() has run, so a start() in between is
    // ignored and two monitor jobs cannot write the same fields.
    if (monitor_)
        return;
    if (unattended && !device.supportsUnattendedSupport()) {
        setState(QStringLiteral("This agent does not advertise pre-authorised access."));
        return;
    }
    assign(sessionUnattended_, unattended);
    assign(notesDraft_, QString());
    assign(savedNotes_, std::optional<QString>());
    assign(notesError_, std::optional<QString>());
    setState(unattended ? QStringLiteral("Waiting for the pre-authorised desktop…")
                        : QStringLiteral("Requesting local approval…"));
    // Revisions count per session, so both marks start afresh. With -1, a first settings revision
    // of 0 is not taken for an old one.
    minimumRevision_ = 0;
    settingsRevision_ = -1;

    // The copy in monitor_ and the one captured below share one cancellation: cancelling monitor_
    // stops the worker, and posted functions see it through their own copy.
    SupportJob job;
    monitor_ = job;
    const Plan plan{device, reason, mode, unattended, api};
    // The worker keeps only a pointer, so the clock has to outlive the job and not just the
    // viewer.
    const Clock* clock = &clock_;
    job.start(this, [this, job, plan, clock](std::stop_token stop, const SupportJob::Poster& post) {
        runMonitor(this, job, plan, *clock, std::move(stop), post);
    });
}

// Runs on the worker: only the plan, the job and posts; `self` is touched
// only inside posted functions.
void SupportViewer::runMonitor(SupportViewer* self, const SupportJob& job, const Plan& plan, const Clock& clock,
                               std::stop_token stop, const SupportJob::Poster& post)
{
    // Cancelled leaves the loop through the same catch block as a failure, but failureText() gives
    // no text for it, so the state line stays as it is.
    const auto checkCancelled = [&] {
        if (stop.stop_requested())
            throw Cancelled();
    };
    bool endedByService = false;
    try {
        QJsonObject body{{QStringLiteral("device"), plan.device.id.raw()},
                         {QStringLiteral("reason"), plan.reason},
                         {QStringLiteral("mode"), plan.mode},
                         {QStringLiteral("protocol"), 2}};
        if (plan.unattended)
            body.insert(QStringLiteral("unattended"), true);
        const SessionState first = plan.api.json<SessionState>(stop, QStringLiteral("/v1/support"), body);
        // Identifier holds canonical UUID text only, so the route cannot be steered.
        const QString route = QStringLiteral("/v1/support/") + first.id.raw();
        // Stored before the cancellation check: a session the service made
        // while the viewer was being stopped is still ended.
        post([self, route, api = plan.api] {
            self->route_ = route;
            self->viewer_ = api;
        });
        checkCancelled();
        // An unattended request must be confirmed as such and with protocol 2; an attended one may
        // come back with another protocol, which then switches features off in applyActive().
        if (first.unattended != plan.unattended || (plan.unattended && first.protocol != 2))
            throw OVError::invalid(QStringLiteral("The service did not confirm the requested support access mode."));
        if (!first.viewerTicket)
            throw OVError::invalid(QStringLiteral("No support viewer ticket was issued."));

        // The exchange carries no Authorization header at all.
        const API anonymous(plan.api.base, std::nullopt, plan.api.transport);
        const ViewerToken token = anonymous.json<ViewerToken>(
            stop, route + QStringLiteral("/viewer"), QJsonObject{{QStringLiteral("ticket"), *first.viewerTicket}});
        const API viewer(plan.api.base, token.token, plan.api.transport);
        // Replaces the operator's API stored above, so an end request sent from now on carries the
        // viewer token.
        post([self, viewer] { self->viewer_ = viewer; });
        checkCancelled();

        // Time and revision of the picture in `decoded`. Both start empty, so the first usable
        // frame is decoded.
        std::optional<QString> decodedTime;
        std::optional<qint64> decodedRevision;
        QImage decoded;
        for (;;) {
            checkCancelled();
            const SessionState poll = viewer.json<SessionState>(stop, route);
            checkCancelled();
            if (poll.unattended != plan.unattended || poll.protocol != first.protocol)
                throw OVError::invalid(QStringLiteral("The support session access mode changed unexpectedly."));
            if (poll.terminal()) {
                endedByService = true;
                const bool declined = poll.state == u"declined";
                // Clearing viewer_ and route_ keeps a later closeRemote() from asking the service
                // to end a session that is already over. After a local stop() the text set there
                // stands.
                post([self, job, declined] {
                    if (job.isCancelled())
                        return;
                    self->viewer_.reset();
                    self->route_.reset();
                    self->setState(declined ? QStringLiteral("Support request declined")
                                            : QStringLiteral("Support session ended"));
                });
                break;
            }
            Clock::Duration pause = 1s;
            if (poll.state != u"active") {
                // Covers waiting for approval as well as a session that falls back from active:
                // chat and picture go, but polling continues at the slower pace of one second.
                post([self, job] {
                    if (job.isCancelled())
                        return;
                    self->assign(self->sessionActive_, false);
                    self->chat_.disconnect();
                    self->resetFrame();
                });
            } else {
                // Posted ahead of the frame, because these settings can raise the minimum revision
                // that applyFrame() checks the frame against.
                post([self, job, poll, plan, viewer, route] {
                    if (!job.isCancelled())
                        self->applyActive(poll, plan, viewer, route);
                });
                const HttpsResponse response = viewer.request(stop, route + QStringLiteral("/frame"), std::nullopt,
                                                              QSet<int>{200, 204}, maxFrameBytes);
                checkCancelled();
                FrameReply frame;
                frame.status = response.status;
                frame.revision = integerHeader(response, "X-Display-Revision");
                if (const auto time = response.headers.value("X-Frame-Time"))
                    frame.frameTime = QString::fromUtf8(*time);
                frame.displayRevision = poll.settings.displayRevision;
                // Decoding is spared for a frame that would be refused anyway. If the state poll
                // says display revision 7 and the frame header says 6, the image stays null and
                // applyFrame() drops the frame.
                const bool candidate = frame.status == 200 && frame.revision && frame.frameTime
                                       && *frame.revision == frame.displayRevision;
                if (candidate) {
                    if (decodedTime != frame.frameTime || decodedRevision != frame.revision) {
                        decoded = FrameDecoder::decode(response.body);
                        decodedTime = frame.frameTime;
                        decodedRevision = frame.revision;
                    }
                    frame.image = decoded;
                }
                post([self, job, frame = std::move(frame)] {
                    if (!job.isCancelled())
                        self->applyFrame(frame);
                });
                pause = 350ms;
            }
            // A sleep that reports false is treated as a cancellation, so the loop does not start
            // another poll.
            if (!clock.sleepFor(stop, pause))
                throw Cancelled();
        }
    } catch (...) {
        const std::optional<QString> text = failureText(std::current_exception());
        if (text)
            post([self, job, text] {
                if (!job.isCancelled())
                    self->setState(*text);
            });
    }
    // Reached on every way out, since the catch above takes everything, and posted without a
    // cancellation check: after stop() this is what clears monitor_ and lets start() work again.
    post([self, endedByService] { self->finishMonitor(endedByService); });
}

// Runs for each active poll, so each step must be harmless when repeated; chat, for one, is
// connected only while it is not connected yet.
void SupportViewer::applyActive(const SessionState& poll, const Plan& plan, const API& viewer, const QString& route)
{
    assign(sessionActive_, true);
    supportsAnnotationRelay_ = poll.protocol == 2;
    if (poll.protocol == 2 && !chat_.connected())
        chat_.connect(viewer, route);
    // Control needs both the service's present mode and the mode this job asked for. inputEnabled_
    // follows only when the result changes, so input switched off between two polls is not
    // switched on again by the next.
    const bool control = poll.mode == u"control" && plan.mode == u"control";
    if (control != controlRequested_) {
        assign(controlRequested_, control);
        assign(inputEnabled_, control);
    }
    assign(supportsDisplaySettings_, plan.device.platform == FleetDevice::windowsPlatform && poll.protocol == 2);
    assign(supportsStreamQuality_, poll.protocol == 2);
    const bool pointerControl = poll.host && poll.host->pointerControl == true;
    // Reads the two fields assigned just above, so it has to come after them.
    assign(supportsPointer_, (supportsDisplaySettings_ || pointerControl) && controlRequested_);
    // Must precede applySettings(), which looks up the selected monitor in host_ when the setting
    // is "next".
    if (poll.host != host_)
        assign(host_, poll.host);
    applySettings(poll.settings);
    if (plan.unattended)
        setState(control ? QStringLiteral("Pre-authorised control session active")
                         : QStringLiteral("Pre-authorised view-only session active"));
    else
        setState(control ? QStringLiteral("Control session active") : QStringLiteral("View-only session active"));
}

void SupportViewer::applyFrame(const FrameReply& frame)
{
    // The frame must match the settings polled in the same cycle and not predate a known display
    // change: with a minimum of 6, a frame of revision 5 is refused even if its own poll also said
    // 5.
    const bool accepted = frame.status == 200 && frame.revision && *frame.revision >= minimumRevision_
                          && *frame.revision == frame.displayRevision && frame.frameTime;
    if (!accepted) {
        resetFrame();
        return;
    }
    const qint64 revision = *frame.revision;
    // Drawings belong to one display revision. drawingRevision_ is left alone by resetFrame(), so
    // they survive a short gap in the frames if the same revision returns.
    if (drawingRevision_ != revision) {
        if (drawingTask_)
            drawingTask_->cancel();
        drawingRevision_ = revision;
        assign(drawings_, QList<ScreenAnnotation>());
        nextDrawingNumber_ = 1;
        assign(drawingMessage_, std::optional<QString>());
    }
    // Input still waiting was not made on this revision's picture, so its positions could land
    // elsewhere. After resetFrame() revision_ is empty, and the queue is cleared then too.
    if (revision_ != revision) {
        pendingInput_.clear();
        latestMove_.reset();
    }
    // A repeated poll of the same picture stops here and causes no redraw.
    if (frameTime_ != frame.frameTime || revision_ != revision) {
        setImage(frame.image);
        frameTime_ = frame.frameTime;
    }
    assign(revision_, std::optional<qint64>(revision));
    // Read after setImage(), so a frame that decoded to a null image gives no input.
    assign(canInput_, controlRequested_ && !image_.isNull());
}

void SupportViewer::finishMonitor(bool endedByService)
{
    // Covers failure and cancellation. It also ends a session whose route arrived only after
    // stop() had found nothing to close.
    if (!endedByService)
        closeRemote();
    pendingInput_.clear();
    latestMove_.reset();
    resetFrame();
    assign(controlRequested_, false);
    assign(inputEnabled_, false);
    assign(supportsPointer_, false);
    assign(supportsDisplaySettings_, false);
    assign(supportsStreamQuality_, false);
    supportsAnnotationRelay_ = false;
    if (drawingTask_)
        drawingTask_->cancel();
    assign(drawings_, QList<ScreenAnnotation>());
    assign(drawingTool_, DrawingTool::pointer);
    drawingRevision_.reset();
    nextDrawingNumber_ = 1;
    assign(sessionActive_, false);
    chat_.disconnect();
    assign(blockInputRequested_, false);
    assign(host_, std::optional<SessionState::Host>());
    if (displayTask_)
        displayTask_->cancel();
    // Cleared last: changed() is emitted during the steps above, and a start() called from a
    // listener is refused until the old session's fields are reset. The plain field needs its own
    // signal.
    monitor_.reset();
    emit changed();
}

// --- settings, frames, end ----------------------------------------------

void SupportViewer::applySettings(const SessionState::Settings& settings)
{
    // A late reply must not undo newer settings: after revision 5, revision 4 is dropped, while
    // another 5 is applied again. Settings without a revision are applied as they come.
    if (settings.revision) {
        if (*settings.revision < settingsRevision_)
            return;
        settingsRevision_ = *settings.revision;
    }
    // Only rises during a session, so an older reply cannot make outdated frames acceptable again.
    minimumRevision_ = std::max(minimumRevision_, settings.displayRevision);
    // "next" is a step and not a monitor, so the selection shows the host's selected monitor, or
    // "primary" while that is unknown.
    if (settings.monitor == u"next")
        assign(monitorSelection_, host_ && host_->selectedMonitor ? *host_->selectedMonitor : QStringLiteral("primary"));
    else
        assign(monitorSelection_, settings.monitor);
    assign(quality_, settings.quality);
    assign(blockInputRequested_, settings.blockInput == true);
}

// revision_ tells whether a frame was accepted, so repeated resets release the pointer once and
// not on every poll.
void SupportViewer::resetFrame()
{
    // The host may hold a button down for the frame being dropped.
    if (revision_)
        releasePointer();
    setImage(QImage());
    assign(revision_, std::optional<qint64>());
    frameTime_.reset();
    assign(canInput_, false);
}

void SupportViewer::closeRemote()
{
    if (!viewer_ || !route_)
        return;
    // Copies go to the task because the fields are emptied at once; that makes a second call, say
    // from finishMonitor() after stop(), do nothing.
    const API api = *viewer_;
    const QString path = *route_ + QStringLiteral("/end");
    viewer_.reset();
    route_.reset();
    // Nobody waits for it, and its outcome does not matter.
    startTask(nullptr, [api, path](const TaskContext& ctx) {
        try {
            api.request(ctx.stopToken(), path, QJsonObject());
        } catch (...) {
        }
    });
}

// Clears the visible session without waiting for the worker. The cancelled job's state and frame
// posts then do nothing, so the text set here is not overwritten; finishMonitor() does the
// remaining reset.
void SupportViewer::stop()
{
    assign(sessionActive_, false);
    chat_.disconnect();
    assign(blockInputRequested_, false);
    assign(host_, std::optional<SessionState::Host>());
    for (std::optional<SupportJob>* job : {&monitor_, &inputTask_, &displayTask_})
        if (*job)
            (*job)->cancel();
    closeRemote();
    resetFrame();
    setState(QStringLiteral("Support session ended"));
}

// --- computed -----------------------------------------------------------

bool SupportViewer::supportsSecondaryClick() const
{
    return host_ && host_->secondaryClick == true;
}

bool SupportViewer::canBlockRemoteInput() const
{
    // Not offered in a pre-authorised session. Otherwise control must be granted and switched on
    // here, and the host must explicitly allow blocking.
    return !sessionUnattended_ && supportsDisplaySettings_ && controlRequested_ && inputEnabled_ && host_
           && host_->blockAllowed == true;
}

std::optional<QString> SupportViewer::currentMonitorName() const
{
    if (!host_ || !host_->selectedMonitor)
        return std::nullopt;
    // "all" stands for no single monitor, so it is answered before the search by id. An id missing
    // from the host's list gives none.
    if (*host_->selectedMonitor == u"all")
        return QStringLiteral("All monitors");
    for (const SessionState::Host::Monitor& monitor : host_->monitors)
        if (monitor.id == *host_->selectedMonitor)
            return monitor.name;
    return std::nullopt;
}

// Like the setters below, goes through assign(), so setting the present value again emits no
// changed().
void SupportViewer::setDrawingTool(DrawingTool tool)
{
    assign(drawingTool_, tool);
}

void SupportViewer::setDrawingColor(const QString& color)
{
    assign(drawingColor_, color);
}

void SupportViewer::setNumberedDrawings(bool numbered)
{
    assign(numberedDrawings_, numbered);
}

void SupportViewer::setNotesDraft(const QString& draft)
{
    assign(notesDraft_, draft);
}

} // namespace ov
