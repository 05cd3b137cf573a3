/*
 * Checks how a scan result is decoded from JSON and how verifiedBytes() turns its base64 payload
 * back into bytes. The tests start from a completed job in a fixture, then either disturb one of
 * three linked fields (payload, bytes, sha256) or rebuild them together, and look at whether the
 * call returns or throws. Whatever the cause, a refusal must have one kind and one text, which the
 * fails() helper enforces.
 */
#include "service/Encoding.h"
#include "service/OVError.h"
#include "service/ScanResult.h"
#include "service/Telemetry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ov;

namespace {

const QString failure = QStringLiteral("Diagnostic result integrity check failed.");

ScanResult completed()
{
    return json::decodeBytes<ScanResult>(test::fixture(QStringLiteral("service/scan-completed.json")));
}

// A result that carries `data` with a matching length and digest.
ScanResult carrying(const QByteArray& data)
{
    ScanResult r = completed();
    r.payload = QString::fromLatin1(data.toBase64());
    r.bytes = data.size();
    r.sha256 = hexDigest(data);
    return r;
}

bool fails(const ScanResult& r)
{
    // An exception of another type is not caught here, so it fails the running test instead of
    // counting as a refusal.
    try {
        r.verifiedBytes();
        return false;
    } catch (const OVError& e) {
        EXPECT_EQ(e.kind(), OVError::Kind::invalid);
        EXPECT_EQ(e.description(), failure);
        return true;
    }
}

} // namespace

TEST(ScanResultTest, DecodesRunningAndCompletedJobs)
{
    const auto running = json::decodeBytes<ScanResult>(test::fixture(QStringLiteral("service/scan-running.json")));
    EXPECT_EQ(running.id.raw(), QStringLiteral("9e8d7c6b-5a49-4837-a625-14f3e2d1c0b9"));
    EXPECT_EQ(running.state, QStringLiteral("running"));
    EXPECT_EQ(running.progress, 40);
    EXPECT_EQ(running.error, QString());
    EXPECT_FALSE(running.payload);
    EXPECT_FALSE(running.sha256);
    EXPECT_FALSE(running.bytes);
    EXPECT_TRUE(fails(running));

    const ScanResult done = completed();
    EXPECT_EQ(done.state, QStringLiteral("completed"));
    EXPECT_EQ(done.bytes, 115);
    const QByteArray data = done.verifiedBytes();
    EXPECT_EQ(data.size(), 115);
    // The storage payload agents send: a list of disks.
    const auto disks = json::decode<QList<Telemetry::Disk>>(json::parse(data).toObject().value(QStringLiteral("disks")));
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[1].free, -4096);
    // No side effects: the same outcome again.
    EXPECT_EQ(done.verifiedBytes(), data);

    // In order: a fractional progress, a missing error key, a byte count given as a string, and an
    // id that is not a UUID. Each must stop the decoding itself, before verifiedBytes() could be
    // called.
    for (const char* bad : {R"({"id":"9e8d7c6b-5a49-4837-a625-14f3e2d1c0b9","state":"running","progress":40.5,"error":""})",
                            R"({"id":"9e8d7c6b-5a49-4837-a625-14f3e2d1c0b9","state":"running","progress":40})",
                            R"({"id":"9e8d7c6b-5a49-4837-a625-14f3e2d1c0b9","state":"done","progress":1,"error":"","bytes":"5"})",
                            R"({"id":"job-1","state":"running","progress":40,"error":""})"})
        EXPECT_THROW(json::decodeBytes<ScanResult>(bad), json::DecodingError) << bad;
}

TEST(ScanResultTest, IntegrityChecks)
{
    const ScanResult good = completed();
    struct Case {
        const char* what;
        std::function<void(ScanResult&)> change;
    };
    // The fixture's 115 bytes are 38 groups of three plus one, so the payload has 39 * 4 = 156
    // characters ending in "==", and chop(2) removes exactly that padding. The base64url case also
    // forces a '-' at the front, so it differs from the standard alphabet even if the payload
    // holds no '+' or '/'.
    const Case cases[] = {
        {"payload absent", [](ScanResult& r) { r.payload.reset(); }},
        {"digest in upper case", [](ScanResult& r) { r.sha256 = r.sha256->toUpper(); }},
        {"digest of other bytes", [](ScanResult& r) { r.sha256 = hexDigest("other"); }},
        {"digest absent", [](ScanResult& r) { r.sha256.reset(); }},
        {"digest with a blank", [](ScanResult& r) { r.sha256 = *r.sha256 + u' '; }},
        {"bytes absent", [](ScanResult& r) { r.bytes.reset(); }},
        {"bytes one more", [](ScanResult& r) { r.bytes = *r.bytes + 1; }},
        {"bytes one less", [](ScanResult& r) { r.bytes = *r.bytes - 1; }},
        {"line break inside", [](ScanResult& r) { r.payload->insert(40, u'\n'); }},
        {"trailing line break", [](ScanResult& r) { r.payload->append(u'\n'); }},
        {"space inside", [](ScanResult& r) { r.payload->insert(4, u' '); }},
        {"padding missing", [](ScanResult& r) { r.payload->chop(2); }},
        {"base64url alphabet", [](ScanResult& r) { r.payload->replace(u'+', u'-').replace(u'/', u'_').replace(0, 1, u'-'); }},
        {"non-ASCII character", [](ScanResult& r) { r.payload->replace(0, 4, QStringLiteral("é===")); }},
    };
    for (const auto& c : cases) {
        // Each case works on its own copy, so changes do not add up and a failure belongs to the
        // case named.
        ScanResult r = good;
        c.change(r);
        EXPECT_TRUE(fails(r)) << c.what;
    }
    EXPECT_EQ(good.verifiedBytes().size(), 115);

    // Zero bytes are a valid result: the payload is present but empty and passes, while an absent
    // payload is refused above.
    const ScanResult empty = carrying(QByteArray());
    EXPECT_EQ(*empty.payload, QString());
    EXPECT_EQ(*empty.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_TRUE(empty.verifiedBytes().isEmpty());
}

TEST(ScanResultTest, SizeLimits)
{
    // 8 MiB exactly: 11,184,812 characters, passes.
    const QByteArray limit(ScanResult::maxBytes, 'a');
    // 8,388,608 bytes are 2,796,202 groups of three plus two bytes, so 2,796,203 * 4 = 11,184,812
    // characters with one '='. One more byte fills that last group without adding text, which is
    // why the next case needs the check on the decoded size.
    const ScanResult atLimit = carrying(limit);
    EXPECT_EQ(atLimit.payload->size(), ScanResult::maxPayloadCharacters);
    EXPECT_EQ(atLimit.verifiedBytes(), limit);

    // One byte more still has 11,184,812 characters and fails on the decoded size.
    const ScanResult oneOver = carrying(limit + 'b');
    EXPECT_EQ(oneOver.payload->size(), ScanResult::maxPayloadCharacters);
    EXPECT_TRUE(fails(oneOver));

    // Two bytes more take 11,184,816 characters and fail on the text size.
    const ScanResult twoOver = carrying(limit + "bc");
    EXPECT_EQ(twoOver.payload->size(), 11'184'816);
    EXPECT_TRUE(fails(twoOver));

    // One character beyond the limit fails, whatever it would decode to.
    ScanResult longText = atLimit;
    longText.payload->append(u'=');
    EXPECT_EQ(longText.payload->size(), ScanResult::maxPayloadCharacters + 1);
    EXPECT_TRUE(fails(longText));

    // The text limit counts UTF-8 bytes, not UTF-16 units.
    ScanResult wide = completed();
    // 'é' is one UTF-16 unit but two bytes in UTF-8, so this text has 11,184,812 units and
    // 11,184,813 bytes, one above the limit.
    wide.payload = QString(ScanResult::maxPayloadCharacters - 1, u'A') + u'é';
    EXPECT_EQ(wide.payload->size(), ScanResult::maxPayloadCharacters);
    EXPECT_TRUE(fails(wide));
}
