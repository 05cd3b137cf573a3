/*
 * Builds a session record from the service's JSON, each nested type supplying its own decodeJson.
 * Fields declared std::optional are read with optional() and the rest with get(), so a change of a
 * field's type in the header needs the matching call here.
 */
#include "service/SessionState.h"

namespace ov {

SessionState::Settings SessionState::Settings::decodeJson(const json::Object& o)
{
    // An absent revision or blockInput stays absent instead of turning into 0 or false; the
    // defaulted comparison treats absent and false as different.
    Settings s;
    s.displayRevision = o.get<qint64>(u"displayRevision");
    s.quality = o.get<QString>(u"quality");
    s.monitor = o.get<QString>(u"monitor");
    s.revision = o.optional<qint64>(u"revision");
    s.blockInput = o.optional<bool>(u"blockInput");
    return s;
}

SessionState::Host::Monitor SessionState::Host::Monitor::decodeJson(const json::Object& o)
{
    // Filled by position: id and name are both strings, so swapping them would still compile.
    return Monitor{o.get<QString>(u"id"), o.get<QString>(u"name"), o.optional<bool>(u"primary")};
}

SessionState::Host SessionState::Host::decodeJson(const json::Object& o)
{
    // A field added to Host needs its own line here; without one it keeps its default and
    // comparing two reports never shows it changing.
    Host h;
    h.monitors = o.get<QList<Monitor>>(u"monitors");
    h.drawingTools = o.optional<qint64>(u"drawingTools");
    h.secondaryClick = o.optional<bool>(u"secondaryClick");
    h.pointerControl = o.optional<bool>(u"pointerControl");
    h.grayscale = o.optional<bool>(u"grayscale");
    h.selectedMonitor = o.optional<QString>(u"selectedMonitor");
    h.inputError = o.optional<QString>(u"inputError");
    h.blockAllowed = o.optional<bool>(u"blockAllowed");
    h.blocked = o.optional<bool>(u"blocked");
    h.blockError = o.optional<QString>(u"blockError");
    return h;
}

SessionState SessionState::decodeJson(const json::Object& o)
{
    // Designated initializers must follow the declaration order, so a new member goes in the same
    // place here as in the struct.
    return SessionState{
        .id = o.get<Identifier>(u"id"),
        .technicianName = o.get<QString>(u"technicianName"),
        .companyName = o.get<QString>(u"companyName"),
        .reason = o.get<QString>(u"reason"),
        .state = o.get<QString>(u"state"),
        .mode = o.get<QString>(u"mode"),
        .expires = o.get<double>(u"expires"),
        .protocol = o.get<qint64>(u"protocol"),
        .unattended = o.get<bool>(u"unattended"),
        .viewerTicket = o.optional<QString>(u"viewerTicket"),
        .inputs = o.optional<QList<RemoteInput>>(u"inputs"),
        .annotations = o.optional<QList<ScreenAnnotation>>(u"annotations"),
        .settings = o.get<Settings>(u"settings"),
        .host = o.optional<Host>(u"host"),
    };
}

} // namespace ov
