/*
 * Turns a drag over the viewed frame into an annotation, keeps it in a local list, and posts it to
 * the session's annotations route when the host can show it as drawn. The local copy is added
 * first and stays even if sharing fails. drawingBusy_ allows one request at a time, so drawing and
 * clearing both return early while one is running.
 */
#include "support/model/SupportViewer.h"

#include "service/Empty.h"

#include <cmath>

namespace ov {

bool SupportViewer::sharesEnhancedDrawings() const
{
    return supportsAnnotationRelay_ && host_ && host_->drawingTools == 2;
}

void SupportViewer::draw(QPointF from, QPointF to, qint64 frameRevision)
{
    // The frame must still be the one drawn on, or the mark would land over a different picture.
    if (!sessionActive_ || revision_ != frameRevision || drawingBusy_ || changingDisplay_
        || drawingTool_ == DrawingTool::pointer)
        return;
    const std::optional<qint64> number = numberedDrawings_ ? std::optional<qint64>(nextDrawingNumber_) : std::nullopt;
    const ScreenAnnotation mark = makeAnnotation(drawingTool_, from, to, drawingColor_, number);
    // Positions are fractions of the picture, so 0.004 is just under 8 pixels across a 1920-pixel
    // width. The negated comparison also turns away NaN.
    if (!mark.valid() || !(std::hypot(from.x() - to.x(), from.y() - to.y()) > 0.004))
        return;
    // Counted up only once the mark is accepted, so a rejected drag leaves no gap in the numbers.
    if (numberedDrawings_)
        ++nextDrawingNumber_;
    // Keeps the newest maxDrawings - 1 marks to make room for this one; the oldest drops out of a
    // full list.
    QList<ScreenAnnotation> drawings = drawings_.mid(std::max<qsizetype>(0, drawings_.size() - (maxDrawings - 1)));
    drawings.append(mark);
    assign(drawings_, drawings);

    const bool enhanced = sharesEnhancedDrawings();
    // The basic message has no color or numbered field, so a mark that needs either is not sent in
    // that form.
    const bool basicForm
        = drawingTool_ != DrawingTool::arrow && !numberedDrawings_ && drawingColor_ == defaultDrawingColor;
    if (!supportsAnnotationRelay_ || !viewer_ || !route_ || (!enhanced && !basicForm)) {
        assign(drawingMessage_, std::optional<QString>(QStringLiteral("This drawing is visible in your viewer only.")));
        return;
    }
    QJsonObject body{{QStringLiteral("kind"), mark.kind}, {QStringLiteral("x"), mark.x},
                     {QStringLiteral("y"), mark.y},       {QStringLiteral("x2"), mark.x2},
                     {QStringLiteral("y2"), mark.y2},     {QStringLiteral("revision"), frameRevision}};
    if (enhanced) {
        body.insert(QStringLiteral("color"), drawingColor_);
        body.insert(QStringLiteral("numbered"), numberedDrawings_);
    }
    sendDrawing(body, *viewer_, *route_);
}

void SupportViewer::clearDrawings()
{
    if (drawingBusy_)
        return;
    assign(drawings_, QList<ScreenAnnotation>());
    nextDrawingNumber_ = 1;
    assign(drawingMessage_, std::optional<QString>());
    if (supportsAnnotationRelay_ && viewer_ && route_)
        sendDrawing(QJsonObject{{QStringLiteral("clear"), true}}, *viewer_, *route_);
}

void SupportViewer::sendDrawing(const QJsonObject& body, const API& api, const QString& route)
{
    assign(drawingBusy_, true);
    SupportJob job;
    drawingTask_ = job;
    job.run<Empty>(
        this,
        [api, path = route + QStringLiteral("/annotations"), body](std::stop_token stop) {
            return api.json<Empty>(stop, path, body);
        },
        [this, job, route](JobOutcome<Empty> outcome) {
            // The route may change while the request runs. Its result then says nothing about the
            // current session, so the message is left alone, but the busy flag is still cleared.
            const bool sameRoute = route_ == route;
            if (outcome.succeeded()) {
                if (sameRoute)
                    assign(drawingMessage_, std::optional<QString>());
            } else if (!job.isCancelled() && sameRoute) {
                if (const auto text = failureText(outcome.error))
                    assign(drawingMessage_, std::optional<QString>(QStringLiteral("Could not share the drawing. ") + *text));
            }
            assign(drawingBusy_, false);
            drawingTask_.reset();
        });
}

} // namespace ov
