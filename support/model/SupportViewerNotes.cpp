/*
 * Loads the session notes once and saves the edited draft back over the same route. Both requests
 * run under notesBusy_, so they never overlap. savedNotes_ holds the text last loaded or saved;
 * while it is empty the notes count as not loaded, and saving is refused.
 */
#include "support/model/SupportViewer.h"

#include "service/Empty.h"
#include "support/model/SupportRecords.h"

namespace ov {

std::optional<SupportJob> SupportViewer::loadNotes()
{
    if (savedNotes_ || !sessionActive_ || notesBusy_ || !viewer_ || !route_)
        return std::nullopt;
    const QString route = *route_;
    const API api = *viewer_;
    assign(notesBusy_, true);
    assign(notesError_, std::optional<QString>());
    SupportJob job;
    job.run<SessionNotes>(
        this,
        [api, path = route + QStringLiteral("/notes")](std::stop_token stop) {
            return api.json<SessionNotes>(stop, path);
        },
        [this, job, route](JobOutcome<SessionNotes> outcome) {
            // Replies for an ended or another session change nothing.
            if (!job.isCancelled() && route_ == route) {
                if (outcome.value) {
                    // Draft and saved copy start out equal, so saveNotes has nothing to send until
                    // the draft is edited.
                    assign(notesDraft_, outcome.value->text);
                    assign(savedNotes_, std::optional<QString>(outcome.value->text));
                } else {
                    assign(notesError_, failureText(outcome.error));
                }
            }
            assign(notesBusy_, false);
        });
    return job;
}

void SupportViewer::saveNotes()
{
    // Requiring savedNotes_ keeps a draft that was never loaded from replacing the stored text.
    if (!sessionActive_ || !viewer_ || !route_ || !savedNotes_ || notesBusy_ || notesDraft_ == *savedNotes_
        || notesDraft_.size() > maxNotesLength)
        return;
    // The text is copied so that edits made during the save stay in the draft and still differ
    // from savedNotes_ afterwards.
    const QString text = notesDraft_;
    const QString route = *route_;
    const API api = *viewer_;
    assign(notesBusy_, true);
    assign(notesError_, std::optional<QString>());
    SupportJob().run<Empty>(
        this,
        [api, path = route + QStringLiteral("/notes"), text](std::stop_token stop) {
            return api.json<Empty>(stop, path, QJsonObject{{QStringLiteral("text"), text}});
        },
        [this, route, text](JobOutcome<Empty> outcome) {
            if (route_ == route) {
                if (outcome.succeeded())
                    assign(savedNotes_, std::optional<QString>(text));
                else
                    assign(notesError_, failureText(outcome.error));
            }
            // Cleared even when the route has changed, or loading and saving would both stay
            // locked out.
            assign(notesBusy_, false);
        });
}

} // namespace ov
