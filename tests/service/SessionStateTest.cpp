/*
 * Checks that a session document decodes into SessionState with its nested inputs, annotations,
 * settings and host, and that a malformed part anywhere rejects the whole document. Most cases
 * take the JSON fixture, edit one value by its path through with() and change(), and send the
 * result through decode(), which writes it to bytes and parses it again. The outcome is then
 * compared with the expected fields, or with the kind and coding path of the error. The last tests
 * cover which states are terminal and how host and monitor equality treats absent fields.
 */
#include "service/SessionState.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov;
using Kind = json::DecodingError::Kind;
using Host = SessionState::Host;
using Monitor = SessionState::Host::Monitor;

namespace {

// The fixture is parsed anew on each call, so an edit made by one case cannot reach another.
QJsonObject session()
{
    return json::parse(test::fixture(QStringLiteral("service/session-state.json"))).toObject();
}

SessionState decode(const QJsonObject& o)
{
    return json::decodeBytes<SessionState>(json::write(o));
}

// Replaces the value at a dotted path ("host.monitors[1].name"); a null
// `value` removes the key.
void change(QJsonValue& at, QStringView path, const std::optional<QJsonValue>& value)
{
    // Each call consumes one step of the path, a key or an index, and recurses for the rest.
    // QJsonValue hands out copies of its contents, so every level has to store the edited copy
    // back into its parent; without that the change would be lost.
    const qsizetype dot = path.indexOf(u'.');
    const qsizetype bracket = path.indexOf(u'[');
    // The step ends at whichever separator comes first. For "host.monitors[1].name" the dot is at
    // 4 and the bracket at 13, so the key is "host"; for "monitors[1].name" the bracket at 8 comes
    // before the dot at 11, so the key is "monitors".
    const qsizetype end = [&] {
        qsizetype e = path.size();
        if (dot >= 0)
            e = std::min(e, dot);
        if (bracket >= 0)
            e = std::min(e, bracket);
        return e;
    }();
    if (end == 0 && path.startsWith(u'[')) {
        const qsizetype close = path.indexOf(u']');
        // For "[1].name" the closing bracket is at 2, so mid(1, 1) yields "1" and the rest is
        // ".name". The index must exist in the array.
        const int index = path.mid(1, close - 1).toInt();
        QJsonArray array = at.toArray();
        QStringView rest = path.mid(close + 1);
        if (rest.isEmpty()) {
            array.replace(index, value.value_or(QJsonValue::Undefined));
        } else {
            // One character is dropped after the bracket, so an index must be followed by a dot
            // and a key, not by another index.
            QJsonValue element = array.at(index);
            change(element, rest.mid(1), value);
            array.replace(index, element);
        }
        at = array;
        return;
    }
    const QString key = path.left(end).toString();
    QJsonObject object = at.toObject();
    QStringView rest = path.mid(end);
    if (rest.isEmpty()) {
        if (value)
            object.insert(key, *value);
        else
            object.remove(key);
    } else {
        // A dot is dropped, but a bracket has to stay: it is what sends the recursive call into
        // the array branch.
        if (rest.startsWith(u'.'))
            rest = rest.mid(1);
        QJsonValue inner = object.value(key);
        change(inner, rest, value);
        object.insert(key, inner);
    }
    at = object;
}

// `value` is JSON text, not a plain string, so a string needs its own quotes: "\"soon\"" sets a
// string, "7" a number and "null" an explicit null. A null pointer removes the key instead.
QJsonObject with(const char* path, const char* value)
{
    QJsonValue root = session();
    change(root, QString::fromLatin1(path),
           value ? std::optional<QJsonValue>(json::parse(value)) : std::optional<QJsonValue>());
    return root.toObject();
}

Host host(const char* text)
{
    return json::decodeBytes<Host>(text);
}

} // namespace

TEST(SessionStateTest, DecodesFullSession)
{
    const SessionState s = decode(session());
    EXPECT_EQ(s.id.raw(), QStringLiteral("3c9d5e7f-1a2b-4c3d-8e9f-0a1b2c3d4e5f"));
    EXPECT_EQ(s.technicianName, QStringLiteral("Sam Ruiz"));
    EXPECT_EQ(s.companyName, QStringLiteral("Ruiz IT"));
    EXPECT_EQ(s.reason, QStringLiteral("Printer will not print from Outlook"));
    EXPECT_EQ(s.state, QStringLiteral("active"));
    EXPECT_EQ(s.mode, QStringLiteral("control"));
    EXPECT_EQ(s.expires, 1717175317000.0);
    EXPECT_EQ(s.protocol, 2);
    EXPECT_FALSE(s.unattended);
    EXPECT_EQ(s.viewerTicket, QStringLiteral("vt_2yQe8LmN4pR7sT1uV5wX9zA3bC6dE0fG"));
    EXPECT_FALSE(s.terminal());

    ASSERT_TRUE(s.inputs);
    ASSERT_EQ(s.inputs->size(), 5);
    const RemoteInput& press = s.inputs->at(1);
    EXPECT_EQ(press.kind, QStringLiteral("button"));
    EXPECT_EQ(press.seq, 42);
    EXPECT_EQ(press.expires, 1717171727050.0);
    EXPECT_EQ(press.revision, 3);
    EXPECT_EQ(press.x, 0.4125);
    EXPECT_EQ(press.y, 0.7731);
    EXPECT_EQ(press.button, QStringLiteral("left"));
    EXPECT_EQ(press.down, true);
    EXPECT_EQ(s.inputs->at(2).key, QStringLiteral("Return"));
    EXPECT_EQ(s.inputs->at(2).down, false);
    EXPECT_EQ(s.inputs->at(3).text, QStringLiteral("café ☕"));
    EXPECT_EQ(s.inputs->at(4).delta, -3);

    ASSERT_TRUE(s.annotations);
    ASSERT_EQ(s.annotations->size(), 2);
    EXPECT_EQ(s.annotations->at(0),
              (ScreenAnnotation{QStringLiteral("highlight"), 0.1, 0.2, 0.35, 0.3, QStringLiteral("#22C55E"), 1,
                                1717171790000.0}));
    // The trailing members left out here keep their defaults, so the equality also proves that
    // keys absent from the JSON decode to those defaults.
    EXPECT_EQ(s.annotations->at(1), (ScreenAnnotation{QStringLiteral("arrow"), 0.9, 0.1, 0.6, 0.45}));

    EXPECT_EQ(s.settings, (SessionState::Settings{3, QStringLiteral("balanced"), QStringLiteral("primary"), 7, false}));

    ASSERT_TRUE(s.host);
    // The second monitor has no primary flag and must decode to nullopt, which is not the same as
    // false.
    EXPECT_EQ(s.host->monitors,
              (QList<Monitor>{{QStringLiteral("\\\\.\\DISPLAY1"), QStringLiteral("Dell U2720Q"), true},
                              {QStringLiteral("\\\\.\\DISPLAY2"), QStringLiteral("Generic PnP Monitor"), std::nullopt}}));
    EXPECT_EQ(s.host->drawingTools, 2);
    EXPECT_EQ(s.host->secondaryClick, true);
    EXPECT_EQ(s.host->pointerControl, true);
    EXPECT_EQ(s.host->grayscale, false);
    EXPECT_EQ(s.host->selectedMonitor, QStringLiteral("\\\\.\\DISPLAY1"));
    EXPECT_FALSE(s.host->inputError);
    EXPECT_EQ(s.host->blockAllowed, true);
    EXPECT_EQ(s.host->blocked, false);
    EXPECT_FALSE(s.host->blockError);
}

TEST(SessionStateTest, OptionalPartsMayBeMissingOrNull)
{
    QJsonObject o = session();
    for (const char* key : {"inputs", "annotations", "host", "viewerTicket"})
        o.remove(QString::fromLatin1(key));
    const SessionState bare = decode(o);
    EXPECT_FALSE(bare.inputs);
    EXPECT_FALSE(bare.annotations);
    EXPECT_FALSE(bare.host);
    EXPECT_FALSE(bare.viewerTicket);

    // The keys removed above come back as explicit nulls in the same object, so the two decodes
    // differ only in missing against null.
    for (const char* key : {"inputs", "annotations", "host", "viewerTicket"})
        o.insert(QString::fromLatin1(key), QJsonValue::Null);
    const SessionState nulls = decode(o);
    EXPECT_FALSE(nulls.inputs || nulls.annotations || nulls.host || nulls.viewerTicket);

    // An empty monitor list is accepted, whereas a missing one is an error in the malformed cases
    // below.
    const SessionState noMonitors = decode(with("host", R"({"monitors":[]})"));
    ASSERT_TRUE(noMonitors.host);
    EXPECT_TRUE(noMonitors.host->monitors.isEmpty());
    EXPECT_FALSE(noMonitors.host->drawingTools);

    // The whole number 5 is accepted for a field held as a double, while a fraction in an integer
    // field is a type mismatch.
    const auto input = json::decodeBytes<RemoteInput>(R"({"kind":"move","seq":1,"expires":5})");
    EXPECT_EQ(input, (RemoteInput{QStringLiteral("move"), 1, 5.0}));

    const auto settings =
        json::decodeBytes<SessionState::Settings>(R"({"displayRevision":4,"quality":"high","monitor":"all"})");
    EXPECT_EQ(settings, (SessionState::Settings{4, QStringLiteral("high"), QStringLiteral("all")}));
}

TEST(SessionStateTest, MalformedPartsFailTheWholeSession)
{
    struct Case {
        const char* path;
        const char* value; // nullptr: key removed
        Kind kind;
        const char* errorPath;
    };
    // The kinds separate four causes: a required key is gone, a required value is null, the JSON
    // type is wrong (a fraction for an integer included), or the type is right but the content is
    // not, as with an id that is no UUID. The error path equals the edited path in each row, so an
    // error has to name the innermost faulty part, with its array index, and not the object around
    // it.
    const Case cases[] = {
        {"settings", nullptr, Kind::keyNotFound, "settings"},
        {"settings", "null", Kind::valueNotFound, "settings"},
        {"settings.quality", nullptr, Kind::keyNotFound, "settings.quality"},
        {"settings.displayRevision", "3.5", Kind::typeMismatch, "settings.displayRevision"},
        {"settings.blockInput", "\"no\"", Kind::typeMismatch, "settings.blockInput"},
        {"host.monitors", nullptr, Kind::keyNotFound, "host.monitors"},
        {"host.monitors[1].name", nullptr, Kind::keyNotFound, "host.monitors[1].name"},
        {"host.monitors[0].primary", "1", Kind::typeMismatch, "host.monitors[0].primary"},
        {"host.drawingTools", "\"2\"", Kind::typeMismatch, "host.drawingTools"},
        {"host.blockError", "false", Kind::typeMismatch, "host.blockError"},
        {"id", "\"session-1\"", Kind::dataCorrupted, "id"},
        {"protocol", "2.5", Kind::typeMismatch, "protocol"},
        {"unattended", "null", Kind::valueNotFound, "unattended"},
        {"reason", nullptr, Kind::keyNotFound, "reason"},
        {"expires", "\"soon\"", Kind::typeMismatch, "expires"},
        {"viewerTicket", "7", Kind::typeMismatch, "viewerTicket"},
        {"inputs", "{}", Kind::typeMismatch, "inputs"},
        {"inputs[2].seq", nullptr, Kind::keyNotFound, "inputs[2].seq"},
        {"inputs[0].x", "\"0.5\"", Kind::typeMismatch, "inputs[0].x"},
        {"inputs[4].delta", "-3.5", Kind::typeMismatch, "inputs[4].delta"},
        {"annotations[1].y2", nullptr, Kind::keyNotFound, "annotations[1].y2"},
        {"annotations[0].number", "1.5", Kind::typeMismatch, "annotations[0].number"},
        {"annotations[0].color", "16711680", Kind::typeMismatch, "annotations[0].color"},
        {"annotations[1]", "null", Kind::valueNotFound, "annotations[1]"},
    };
    for (const auto& c : cases) {
        // A decode that succeeds has to be reported explicitly, since nothing would be thrown to
        // compare.
        try {
            decode(with(c.path, c.value));
            ADD_FAILURE() << c.path;
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.path;
            EXPECT_EQ(e.codingPath(), QString::fromLatin1(c.errorPath)) << c.path;
        }
    }
}

TEST(SessionStateTest, TerminalStates)
{
    // The match is exact: another letter case or a trailing blank makes a state non-terminal.
    // "expired" is not terminal either.
    const std::pair<const char*, bool> cases[] = {
        {"ended", true},    {"declined", true},  {"Ended", false}, {"DECLINED", false},
        {"expired", false}, {"active", false},   {"", false},      {"ended ", false},
    };
    // The state is wrapped in quotes to form JSON text, so ended becomes "ended". The temporary
    // QByteArray lives until the end of the full expression, so the pointer passed to with() stays
    // valid during the call.
    for (const auto& [state, terminal] : cases)
        EXPECT_EQ(decode(with("state", QByteArray("\"").append(state).append('"'))).terminal(), terminal) << state;
}

TEST(SessionStateTest, HostAndMonitorEquality)
{
    // The variants below each differ from this text in one way: the order of the monitors, the
    // value of blockError, its absence, and the number of monitors.
    const char* base = R"({"monitors":[{"id":"1","name":"A","primary":true},{"id":"2","name":"B"}],
        "drawingTools":2,"blockError":"denied"})";
    EXPECT_EQ(host(base), host(base));
    EXPECT_NE(host(base), host(R"({"monitors":[{"id":"2","name":"B"},{"id":"1","name":"A","primary":true}],
        "drawingTools":2,"blockError":"denied"})"));
    EXPECT_NE(host(base), host(R"({"monitors":[{"id":"1","name":"A","primary":true},{"id":"2","name":"B"}],
        "drawingTools":2,"blockError":"busy"})"));
    EXPECT_NE(host(base), host(R"({"monitors":[{"id":"1","name":"A","primary":true},{"id":"2","name":"B"}],
        "drawingTools":2})"));
    EXPECT_NE(host(base), host(R"({"monitors":[{"id":"1","name":"A","primary":true}],
        "drawingTools":2,"blockError":"denied"})"));
    // Each optional field counts, absent equal only to absent.
    for (const char* field : {R"("drawingTools":1)", R"("secondaryClick":false)", R"("pointerControl":true)",
                              R"("grayscale":false)", R"("selectedMonitor":"1")", R"("inputError":"")",
                              R"("blockAllowed":false)", R"("blocked":false)", R"("blockError":"")"}) {
        // Builds for example {"monitors":[],"drawingTools":1}. Several fields carry false or an
        // empty string on purpose, because a comparison that treated those as absent would find
        // the two hosts equal.
        const QByteArray one = QByteArray(R"({"monitors":[],)") + field + "}";
        EXPECT_NE(host(R"({"monitors":[]})"), host(one)) << field;
        EXPECT_EQ(host(one), host(one)) << field;
    }

    // An explicit null equals a missing flag, but false does not, and names are compared with
    // their letter case.
    const auto monitor = [](const char* text) { return json::decodeBytes<Monitor>(text); };
    EXPECT_NE(monitor(R"({"id":"1","name":"A","primary":false})"), monitor(R"({"id":"1","name":"A"})"));
    EXPECT_EQ(monitor(R"({"id":"1","name":"A","primary":null})"), monitor(R"({"id":"1","name":"A"})"));
    EXPECT_NE(monitor(R"({"id":"1","name":"A"})"), monitor(R"({"id":"1","name":"a"})"));
    EXPECT_NE(monitor(R"({"id":"1","name":"A"})"), monitor(R"({"id":"2","name":"A"})"));
}
