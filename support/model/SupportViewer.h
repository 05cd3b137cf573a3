#pragma once

#include "platform/Clock.h"
#include "service/API.h"
#include "service/FleetDevice.h"
#include "service/ScreenAnnotation.h"
#include "service/SessionState.h"
#include "support/model/DrawingTool.h"
#include "support/model/SupportChat.h"
#include "support/model/SupportJob.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

namespace ov {

// One remote-support session with one managed device: the session request,
// the viewer ticket exchange, the state and frame polls, remote input, display
// settings, annotations, notes and the end of the session. Lives on the GUI
// thread; every request runs off it and its outcome comes back to it.
//
// The viewer token lives in memory only. From the ticket exchange on, every
// request of the session carries it instead of the operator's token.
class SupportViewer final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxFrameBytes = 1125000;
    static constexpr int maxQueuedInput = 24;
    static constexpr int maxDrawings = 16;
    static constexpr int maxNotesLength = 8000;
    static inline const QString defaultDrawingColor = QStringLiteral("#EF4444");

    explicit SupportViewer(const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Ends a session still held at the service and abandons every request.
    ~SupportViewer() override;

    // --- the session (observable: every change emits changed()) ---------
    const QString& state() const { return state_; }
    const QImage& image() const { return image_; } // null: no frame shown
    bool canInput() const { return canInput_; }
    bool sendingInput() const { return sendingInput_; }
    const std::optional<QString>& inputError() const { return inputError_; }
    bool controlRequested() const { return controlRequested_; }
    bool inputEnabled() const { return inputEnabled_; }
    bool supportsPointer() const { return supportsPointer_; }
    bool supportsDisplaySettings() const { return supportsDisplaySettings_; }
    bool supportsStreamQuality() const { return supportsStreamQuality_; }
    bool sessionActive() const { return sessionActive_; }
    bool sessionUnattended() const { return sessionUnattended_; }
    bool blockInputRequested() const { return blockInputRequested_; }
    const QString& monitorSelection() const { return monitorSelection_; }
    const QString& quality() const { return quality_; }
    bool changingDisplay() const { return changingDisplay_; }
    const std::optional<SessionState::Host>& host() const { return host_; }
    std::optional<qint64> revision() const { return revision_; }
    DrawingTool drawingTool() const { return drawingTool_; }
    const QString& drawingColor() const { return drawingColor_; }
    bool numberedDrawings() const { return numberedDrawings_; }
    const QList<ScreenAnnotation>& drawings() const { return drawings_; }
    const std::optional<QString>& drawingMessage() const { return drawingMessage_; }
    bool drawingBusy() const { return drawingBusy_; }
    const QString& notesDraft() const { return notesDraft_; }
    const std::optional<QString>& savedNotes() const { return savedNotes_; }
    bool notesBusy() const { return notesBusy_; }
    const std::optional<QString>& notesError() const { return notesError_; }

    // Set by the session view.
    void setDrawingTool(DrawingTool tool);
    void setDrawingColor(const QString& color);
    void setNumberedDrawings(bool numbered);
    void setNotesDraft(const QString& draft);

    bool supportsSecondaryClick() const;
    bool canBlockRemoteInput() const;
    std::optional<QString> currentMonitorName() const;
    bool sharesEnhancedDrawings() const;

    SupportChat& chat() { return chat_; }
    const SupportChat& chat() const { return chat_; }

    // --- plain fields, read by views and tests ---------------------------
    const std::optional<QString>& frameTime() const { return frameTime_; }
    const std::optional<API>& viewer() const { return viewer_; }
    const std::optional<QString>& route() const { return route_; }
    bool monitoring() const { return monitor_.has_value(); }
    bool draining() const { return inputTask_.has_value(); }
    const QList<QJsonObject>& pendingInput() const { return pendingInput_; }
    const std::optional<QJsonObject>& latestMove() const { return latestMove_; }
    qint64 minimumRevision() const { return minimumRevision_; }
    qint64 settingsRevision() const { return settingsRevision_; }
    std::optional<qint64> drawingRevision() const { return drawingRevision_; }
    qint64 nextDrawingNumber() const { return nextDrawingNumber_; }
    bool supportsAnnotationRelay() const { return supportsAnnotationRelay_; }

    // --- the session's life ----------------------------------------------
    // `reason` trimmed and 5 to 256 UTF-16 units, `mode` "view" or "control",
    // `unattended` only when the operator may use pre-authorised access: the
    // callers check these. `api` is the operator's.
    void start(const FleetDevice& device, const QString& reason, const QString& mode, bool unattended,
               const API& api);
    // Ends the session here at once and asks the service to end it.
    void stop();

    // --- remote input ----------------------------------------------------
    // One input message ("kind" and its keys), made on the frame of
    // `frameRevision` (absent: the frame now shown).
    void send(QJsonObject message, std::optional<qint64> frameRevision = std::nullopt);
    // Drops waiting input; with pointer support, queues a release.
    void releasePointer();
    // The technician's remote-input switch.
    void enableInput(bool enabled);

    // --- display settings ------------------------------------------------
    // One settings change: {"monitor": ...}, {"quality": ...} or {"blockInput": ...}.
    void changeDisplay(const QJsonObject& changes);
    void stepMonitor(int offset);
    void setBlockInput(bool block);

    // --- annotations -----------------------------------------------------
    // A stroke from `from` to `to` (fractions) on the frame of `frameRevision`.
    void draw(QPointF from, QPointF to, qint64 frameRevision);
    void clearDrawings();

    // --- notes -----------------------------------------------------------
    // Loads the notes once per session. The returned job, when one started,
    // may be cancelled by the caller (the editor going away): it then
    // reports nothing.
    std::optional<SupportJob> loadNotes();
    void saveNotes();

signals:
    void changed();

private:
    struct Plan;
    struct FrameReply;

    template <class T>
    void assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }
    void setImage(QImage image);
    void setState(const QString& text) { assign(state_, text); }
    void setInputError(std::optional<QString> error) { assign(inputError_, std::move(error)); }

    static void runMonitor(SupportViewer* self, const SupportJob& job, const Plan& plan, const Clock& clock,
                           std::stop_token stop, const SupportJob::Poster& post);
    void applyActive(const SessionState& poll, const Plan& plan, const API& viewer, const QString& route);
    void applyFrame(const FrameReply& frame);
    void finishMonitor(bool endedByService);
    void applySettings(const SessionState::Settings& settings);
    void resetFrame();
    void closeRemote();
    void drainInput();
    void drainNext(const SupportJob& job, const API& api, const QString& route);
    void finishDrain();
    void sendDrawing(const QJsonObject& body, const API& api, const QString& route);

    const Clock& clock_;
    SupportChat chat_;

    QString state_ = QStringLiteral("Requesting local approval…");
    QImage image_;
    bool canInput_ = false;
    bool sendingInput_ = false;
    std::optional<QString> inputError_;
    bool controlRequested_ = false;
    bool inputEnabled_ = false;
    bool supportsPointer_ = false;
    bool supportsDisplaySettings_ = false;
    bool supportsStreamQuality_ = false;
    bool sessionActive_ = false;
    bool sessionUnattended_ = false;
    bool blockInputRequested_ = false;
    QString monitorSelection_ = QStringLiteral("primary");
    QString quality_ = QStringLiteral("normal");
    bool changingDisplay_ = false;
    std::optional<SessionState::Host> host_;
    std::optional<qint64> revision_;
    DrawingTool drawingTool_ = DrawingTool::pointer;
    QString drawingColor_ = defaultDrawingColor;
    bool numberedDrawings_ = false;
    QList<ScreenAnnotation> drawings_;
    std::optional<QString> drawingMessage_;
    bool drawingBusy_ = false;
    QString notesDraft_;
    std::optional<QString> savedNotes_;
    bool notesBusy_ = false;
    std::optional<QString> notesError_;

    std::optional<QString> frameTime_;
    std::optional<API> viewer_;
    std::optional<QString> route_;
    std::optional<SupportJob> monitor_;
    std::optional<SupportJob> inputTask_;
    std::optional<SupportJob> displayTask_;
    QList<QJsonObject> pendingInput_;
    std::optional<QJsonObject> latestMove_;
    Clock::TimePoint nextMoveAt_;
    qint64 minimumRevision_ = 0;
    qint64 settingsRevision_ = -1;
    std::optional<SupportJob> drawingTask_;
    std::optional<qint64> drawingRevision_;
    qint64 nextDrawingNumber_ = 1;
    bool supportsAnnotationRelay_ = false;
};

} // namespace ov
