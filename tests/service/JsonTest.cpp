#include "service/Identifier.h"
#include "service/Json.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using Kind = json::DecodingError::Kind;

namespace {

struct Sample {
    QString name;
    qint64 count = 0;
    quint32 small = 0;
    double ratio = 0;
    bool flag = false;
    std::optional<QString> note;
    std::optional<int> level;
    QList<Identifier> ids;

    static Sample decodeJson(const json::Object& o)
    {
        Sample s;
        s.name = o.get<QString>(u"name");
        s.count = o.get<qint64>(u"count");
        s.small = o.get<quint32>(u"small");
        s.ratio = o.get<double>(u"ratio");
        s.flag = o.get<bool>(u"flag");
        s.note = o.optional<QString>(u"note");
        s.level = o.optional<int>(u"level");
        s.ids = o.get<QList<Identifier>>(u"ids");
        return s;
    }
    void encodeJson(json::Writer& w) const
    {
        w.set(QStringLiteral("name"), name)
            .set(QStringLiteral("count"), count)
            .set(QStringLiteral("small"), small)
            .set(QStringLiteral("ratio"), ratio)
            .set(QStringLiteral("flag"), flag)
            .set(QStringLiteral("note"), note)
            .set(QStringLiteral("level"), level)
            .set(QStringLiteral("ids"), ids);
    }
};

QByteArray withField(const char* key, const char* value)
{
    QJsonObject o = json::parse(R"({"name":"a","count":1,"small":2,"ratio":0.5,"flag":true,
        "ids":["1b4e28ba-2fa1-11d2-883f-0016d3cca427"]})")
                        .toObject();
    if (value == nullptr)
        o.remove(QString::fromLatin1(key));
    else
        o.insert(QString::fromLatin1(key), json::parse(value));
    return json::write(o);
}

} // namespace

TEST(JsonTest, StrictDecodingTable)
{
    struct Case {
        const char* key;
        const char* value; // nullptr: key removed
        std::optional<Kind> failure;
        const char* path;
    };
    const Case cases[] = {
        {"name", nullptr, Kind::keyNotFound, "name"},
        {"name", "null", Kind::valueNotFound, "name"},
        {"name", "5", Kind::typeMismatch, "name"},
        {"count", "1.5", Kind::typeMismatch, "count"},
        {"count", "true", Kind::typeMismatch, "count"},
        {"count", "\"1\"", Kind::typeMismatch, "count"},
        {"count", "1.0", std::nullopt, ""},
        {"count", "9223372036854775807", std::nullopt, ""},
        {"count", "1e300", Kind::typeMismatch, "count"},
        {"small", "-1", Kind::typeMismatch, "small"},
        {"small", "4294967296", Kind::typeMismatch, "small"},
        {"small", "4294967295", std::nullopt, ""},
        {"ratio", "true", Kind::typeMismatch, "ratio"},
        {"ratio", "3", std::nullopt, ""},
        {"flag", "1", Kind::typeMismatch, "flag"},
        {"note", "null", std::nullopt, ""},
        {"note", "7", Kind::typeMismatch, "note"},
        {"level", "2.5", Kind::typeMismatch, "level"},
        {"ids", "[\"nope\"]", Kind::dataCorrupted, "ids[0]"},
        {"ids", "[null]", Kind::valueNotFound, "ids[0]"},
        {"ids", "{}", Kind::typeMismatch, "ids"},
        {"unknown", "{\"deep\":[1,2,3]}", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const QByteArray body = withField(c.key, c.value);
        try {
            json::decodeBytes<Sample>(body);
            EXPECT_FALSE(c.failure) << body.constData();
        } catch (const json::DecodingError& e) {
            ASSERT_TRUE(c.failure) << body.constData() << " " << e.what();
            EXPECT_EQ(e.kind(), *c.failure) << body.constData();
            EXPECT_EQ(e.codingPath(), QString::fromLatin1(c.path)) << body.constData();
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.path))) << e.what();
        }
    }
}

struct Outer {
    QList<QMap<QString, Sample>> items;
    static Outer decodeJson(const json::Object& o) { return {o.get<QList<QMap<QString, Sample>>>(u"items")}; }
};

TEST(JsonTest, NestedPathsInErrors)
{
    try {
        json::decodeBytes<Outer>("{\"items\":[{},{\"k\":" + withField("ids", "[\"x\"]") + "}]}");
        FAIL();
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.codingPath(), QStringLiteral("items[1].k.ids[0]"));
        EXPECT_EQ(e.debugDescription(), QStringLiteral("Expected a UUID."));
    }
    try {
        json::decodeBytes<Outer>("{\"items\":[{\"k\":{\"name\":\"n\"}}]}");
        FAIL();
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.kind(), Kind::keyNotFound);
        EXPECT_EQ(e.codingPath(), QStringLiteral("items[0].k.count"));
    }

    try {
        json::decodeBytes<QList<Sample>>("[" + withField("count", "1") + "," + withField("small", "-3") + "]");
        FAIL();
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.codingPath(), QStringLiteral("[1].small"));
    }
}

TEST(JsonTest, EncodingOmitsAbsentOptionals)
{
    Sample s;
    s.name = QStringLiteral("n");
    const QJsonObject o = json::encode(s).toObject();
    EXPECT_FALSE(o.contains(QStringLiteral("note")));
    EXPECT_FALSE(o.contains(QStringLiteral("level")));
    EXPECT_EQ(o.size(), 6);
    s.note = QString();
    s.level = 0;
    const Sample back = json::decodeBytes<Sample>(json::write(json::encode(s)));
    EXPECT_EQ(back.note, QString());
    EXPECT_EQ(back.level, 0);
}

TEST(JsonTest, ParserTakesEveryTopLevelValueAndNothingElse)
{
    EXPECT_EQ(json::parse("null"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(json::parse(" 12 "), QJsonValue(12));
    EXPECT_EQ(json::parse("\"x\""), QJsonValue(QStringLiteral("x")));
    for (const char* bad : {"", " ", "1,2", "1]", "[1", "1],[2", "{\"a\":1}}", "nul"})
        EXPECT_THROW(json::parse(bad), json::DecodingError) << bad;
}

TEST(JsonTest, WriteSortsKeys)
{
    QJsonObject o;
    o.insert(QStringLiteral("b"), 1);
    o.insert(QStringLiteral("a"), 2);
    EXPECT_EQ(json::write(o), QByteArray(R"({"a":2,"b":1})"));
    EXPECT_EQ(json::write(QJsonValue(QStringLiteral("x/y"))), QByteArray("\"x/y\""));
}
