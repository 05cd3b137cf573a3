/*
 * Checks the path of an online update from signed feed to opened installer. The first tests hand
 * signed documents straight to verifiedRelease() and compare the resulting text, which pins both
 * the rules and the order in which they apply. Later ones run check(), download() and install()
 * against a fake HTTPS host, with a manual clock, a trust file and fake installer tools supplied
 * through an Environment. A candidate from check() carries the signed size and digest that
 * download() holds the package to, and install() adds the checks of the package itself.
 */
#include "fleet/model/OnlineUpdates.h"

#include "FakeInstallerTools.h"
#include "FakeReleaseHost.h"
#include "UpdateTestSupport.h"
#include "platform/Clock.h"
#include "service/Json.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ov;
using ov::test::failureOf;
using ov::test::FakeReleaseHost;
using ov::test::testNow;

namespace {

// The text failureOf() and Completion give when nothing failed. The helpers below compare with it
// to tell success from an error, so it must match theirs exactly.
const QString kNone = QStringLiteral("(no failure)");
const QString kSignature = QStringLiteral("Could not verify the Orvane update signature.");
const QString kExpired = QStringLiteral("The signed update manifest is invalid or expired.");
const QString kCompatible = QStringLiteral("The signed update feed did not contain a compatible macOS release.");
const QString kBackwards = QStringLiteral("The Mac release sequence moved backwards.");
const QString kMetadata = QStringLiteral("The signed Mac installer metadata is invalid.");

// Passed to verifiedRelease() as the release root, so the record tests do not depend on the
// built-in address.
const QUrl kRoot(QStringLiteral("https://releases.example/orvane"));

// Counts from the fixed testNow(), not the real time, so the boundary cases are exact to the
// second. Negative values lie in the past.
QString iso(qint64 secondsFromNow)
{
    return testNow().addSecs(secondsFromNow).toString(Qt::ISODate);
}

// A valid record on kRoot, with `change` applied.
QJsonObject release(const std::function<void(QJsonObject&, QJsonObject&)>& change = {})
{
    // Issued an hour ago and valid for another day, with sequence 7; the floor tests below rely on
    // that 7.
    QJsonObject r{{u"schema"_qs, 1},
                  {u"kind"_qs, u"update"_qs},
                  {u"product"_qs, u"orvane"_qs},
                  {u"platform"_qs, u"darwin"_qs},
                  {u"arch"_qs, u"universal"_qs},
                  {u"version"_qs, u"2.1.0"_qs},
                  {u"sequence"_qs, 7},
                  {u"issuedAt"_qs, iso(-3600)},
                  {u"expiresAt"_qs, iso(86400)}};
    // Size and digest are only well-formed values here. verifiedRelease() judges the metadata and
    // fetches no package, so they need not match real bytes.
    QJsonObject package{{u"fileName"_qs, u"OrvaneConsole-2.1.0.pkg"_qs},
                        {u"downloadUrl"_qs, u"https://releases.example/orvane/downloads/OrvaneConsole-2.1.0.pkg"_qs},
                        {u"size"_qs, 1000},
                        {u"sha256"_qs, QString(64, u'a')}};
    // Runs before the package is inserted, because QJsonObject has value semantics and later edits
    // to `package` would not reach the record.
    if (change)
        change(r, package);
    // A change that sets "macos" itself is left as it is, which is how a case can put a null
    // there.
    if (!r.contains(u"macos"_qs))
        r.insert(u"macos"_qs, QJsonObject{{u"console"_qs, package}});
    return r;
}

// Folds three outcomes into one string: the failure text, "candidate 2.1.0" with the version
// offered, or "none" when the release is valid but not newer. One EXPECT_EQ can then cover any of
// them.
QString verify(const QByteArray& document, const QString& installed = u"2.0.0"_qs, qint64 floor = 0,
               const TrustKey& key = FakeReleaseHost::key().trustKey())
{
    std::optional<OnlineUpdates::Candidate> candidate;
    const QString failure = failureOf(
        [&] { candidate = OnlineUpdates::verifiedRelease(document, key, installed, floor, testNow(), kRoot); });
    if (failure != kNone)
        return failure;
    return candidate ? u"candidate "_qs + candidate->version : u"none"_qs;
}

// Signs the record first, so a failure comes from the rules on its content and not from the
// signature.
QString verify(const QJsonObject& record, const QString& installed = u"2.0.0"_qs, qint64 floor = 0)
{
    return verify(FakeReleaseHost::document(record), installed, floor);
}

} // namespace

TEST(OnlineUpdatesTest, AddressesLieOnTheBuiltInHost)
{
    // The addresses are written out in full, so changing a built-in one fails here; the other
    // tests bring their own root or host.
    EXPECT_EQ(OnlineUpdates::feed().toString(),
              u"https://manage.quenby.dev/products/software/downloads/stable-macos.json");
    EXPECT_EQ(OnlineUpdates::releaseRoot().toString(), u"https://manage.quenby.dev/orvane");
}

TEST(OnlineUpdatesTest, ValidReleaseIsACandidate)
{
    const auto candidate = OnlineUpdates::verifiedRelease(FakeReleaseHost::document(release()),
                                                          FakeReleaseHost::key().trustKey(), u"2.0.0"_qs, 0,
                                                          testNow(), kRoot);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->version, u"2.1.0");
    EXPECT_EQ(candidate->sequence, 7);
    EXPECT_EQ(candidate->package.fileName, u"OrvaneConsole-2.1.0.pkg");
    EXPECT_EQ(candidate->package.size, 1000);
}

TEST(OnlineUpdatesTest, SignatureRules)
{
    const test::TestSigningKey& key = FakeReleaseHost::key();
    // One payload serves all the envelopes below, so each differs from a valid one in a single
    // respect.
    const QByteArray payload = json::write(release());
    const auto envelopeText = [](SignedEnvelope e) { return json::write(json::encode(e)); };

    SignedEnvelope flipped = key.envelope(payload);
    QByteArray signature = key.sign(payload);
    // Flips the lowest bit of the middle byte. Length and Base64 form stay valid, so only the
    // signature check itself can refuse it.
    signature[signature.size() / 2] = char(signature[signature.size() / 2] ^ 0x01);
    flipped.signature = QString::fromLatin1(signature.toBase64());
    SignedEnvelope changedPayload = key.envelope(payload);
    QByteArray changed = payload;
    // Replaces the version with one of equal length and keeps the signature made for the old
    // bytes.
    changed.replace("2.1.0", "2.1.1");
    changedPayload.payload = QString::fromLatin1(changed.toBase64());
    SignedEnvelope schema2 = key.envelope(payload);
    // The signature still matches the payload here; the envelope's schema number alone must cause
    // the refusal.
    schema2.schema = 2;
    SignedEnvelope notBase64 = key.envelope(payload);
    // A lenient Base64 decoder skips a line feed and yields the same signed bytes. Expecting a
    // failure pins strict decoding.
    notBase64.payload.insert(4, u'\n');

    EXPECT_EQ(verify(envelopeText(flipped)), kSignature);
    EXPECT_EQ(verify(envelopeText(changedPayload)), kSignature);
    EXPECT_EQ(verify(envelopeText(schema2)), kSignature);
    EXPECT_EQ(verify(envelopeText(notBase64)), kSignature);
    // Another key id fails before any key is built, even from a broken key.
    EXPECT_EQ(verify(FakeReleaseHost::document(release(), u"update-2027"_qs), u"2.0.0"_qs, 0,
                     TrustKey{u"update-2026"_qs, u"<RSAKeyValue/>"_qs}),
              kSignature);
    // With the right id, the broken key's own error passes on.
    EXPECT_EQ(verify(FakeReleaseHost::document(release()), u"2.0.0"_qs, 0, TrustKey{u"update-2026"_qs, u"<x/>"_qs}),
              u"Invalid RSA verification key.");
    // Not an envelope at all: the decoder's error.
    EXPECT_NE(verify("[1]"), kSignature);

    // 256- and 512-byte moduli, whose high bit is set.
    for (unsigned bits : {2048u, 4096u}) {
        const test::TestSigningKey& sized = test::TestSigningKey::shared(bits);
        EXPECT_EQ(sized.modulus().size(), qsizetype(bits / 8));
        // A modulus of exactly 2048 or 4096 bits has its top bit set. Code that read the bytes as
        // a signed number would take it for negative.
        EXPECT_TRUE(static_cast<unsigned char>(sized.modulus()[0]) & 0x80);
        std::optional<OnlineUpdates::Candidate> candidate;
        // The payload stays the same and only the key size varies, so a failure points at the
        // handling of that size.
        EXPECT_NO_THROW(candidate = OnlineUpdates::verifiedRelease(envelopeText(sized.envelope(payload)),
                                                                   sized.trustKey(), u"2.0.0"_qs, 0, testNow(), kRoot));
        EXPECT_TRUE(candidate) << bits;
    }
}

TEST(OnlineUpdatesTest, ReleaseRulesInOrder)
{
    using Change = std::function<void(QJsonObject&, QJsonObject&)>;
    // Captures key and value by copy, because the returned Change runs long after the arguments of
    // this call are gone.
    const auto set = [](const QString& key, const QJsonValue& value) {
        return Change([key, value](QJsonObject& r, QJsonObject&) { r.insert(key, value); });
    };
    // Same as `set`, but edits the package object, which release() inserts into the record after
    // the change has run.
    const auto setPackage = [](const QString& key, const QJsonValue& value) {
        return Change([key, value](QJsonObject&, QJsonObject& p) { p.insert(key, value); });
    };
    const QString url = u"https://releases.example/orvane/downloads/OrvaneConsole-2.1.0.pkg"_qs;
    // Limits are tested from both sides: an issue time 300 seconds ahead passes and 301 fails, an
    // expiry equal to now fails and one second later passes, and 157286400 bytes (150 * 1024 *
    // 1024) pass while one more fails. The two cases with literal timestamps do not move with
    // testNow(), so changing that time can break them.
    const std::vector<std::tuple<const char*, Change, QString>> cases = {
        {"schema 2", set(u"schema"_qs, 2), kExpired},
        {"kind", set(u"kind"_qs, u"rollback"_qs), kExpired},
        {"product", set(u"product"_qs, u"Orvane"_qs), kExpired},
        {"sequence 0", set(u"sequence"_qs, 0), kExpired},
        {"issued 300 s ahead", set(u"issuedAt"_qs, iso(300)), u"candidate 2.1.0"_qs},
        {"issued 301 s ahead", set(u"issuedAt"_qs, iso(301)), kExpired},
        {"expires now", set(u"expiresAt"_qs, iso(0)), kExpired},
        {"expires a second later", set(u"expiresAt"_qs, iso(1)), u"candidate 2.1.0"_qs},
        {"fractional seconds", set(u"issuedAt"_qs, u"2023-11-14T21:00:00.125Z"_qs), u"candidate 2.1.0"_qs},
        {"offset without colon", set(u"expiresAt"_qs, u"2023-11-15T01:00:00+0100"_qs), u"candidate 2.1.0"_qs},
        {"not a date", set(u"issuedAt"_qs, u"yesterday"_qs), kExpired},
        {"release version of two parts", set(u"version"_qs, u"2.1"_qs), kExpired},
        {"platform", set(u"platform"_qs, u"win32"_qs), kCompatible},
        {"arch", set(u"arch"_qs, u"arm64"_qs), kCompatible},
        {"no macos", [](QJsonObject& r, QJsonObject&) { r.insert(u"macos"_qs, QJsonValue::Null); }, kCompatible},
        {"expired beats platform",
         [](QJsonObject& r, QJsonObject&) {
             // Breaks two rules at once. Getting kExpired back shows that the expiry is judged
             // before the platform.
             r.insert(u"platform"_qs, u"win32"_qs);
             r.insert(u"expiresAt"_qs, iso(-1));
         },
         kExpired},
        {"size at the limit", setPackage(u"size"_qs, 157286400), u"candidate 2.1.0"_qs},
        {"size over the limit", setPackage(u"size"_qs, 157286401), kMetadata},
        {"size 0", setPackage(u"size"_qs, 0), kMetadata},
        {"upper-case digest", setPackage(u"sha256"_qs, QString(64, u'A')), kMetadata},
        {"digest with a line feed", setPackage(u"sha256"_qs, QString(64, u'a') + u'\n'), kMetadata},
        {"file name in capitals", setPackage(u"fileName"_qs, u"OrvaneConsole-2.1.0.PKG"_qs), kMetadata},
        {"other host",
         setPackage(u"downloadUrl"_qs, u"https://mirror.example/orvane/downloads/OrvaneConsole-2.1.0.pkg"_qs), kMetadata},
        {"other path",
         setPackage(u"downloadUrl"_qs, u"https://releases.example/orvane/beta/OrvaneConsole-2.1.0.pkg"_qs), kMetadata},
        {"query", setPackage(u"downloadUrl"_qs, url + u"?x=1"_qs), kMetadata},
        {"host in capitals",
         setPackage(u"downloadUrl"_qs, u"https://RELEASES.example/orvane/downloads/OrvaneConsole-2.1.0.pkg"_qs), kMetadata},
    };
    for (const auto& [label, change, expected] : cases) {
        QJsonObject record = release(change);
        // Turns the null into an absent key, so the "no macos" case verifies a record without that
        // member.
        if (record.value(u"macos"_qs).isNull())
            record.remove(u"macos"_qs);
        EXPECT_EQ(verify(record), expected) << label;
    }
    // A wrong type in the record is the decoder's error, not a rule text.
    const QString decoding = verify(release([](QJsonObject& r, QJsonObject&) { r.insert(u"sequence"_qs, 1.5); }));
    // kExpired, kCompatible and kMetadata all begin with "The signed", so this one prefix rules
    // out the three texts without pinning the decoder's wording.
    EXPECT_FALSE(decoding.startsWith(u"The signed"_qs)) << decoding.toStdString();
}

TEST(OnlineUpdatesTest, VersionsAndTheSequenceFloor)
{
    // The record offers 2.1.0, so an equal or higher installed version gives "none", which is not
    // an error. An installed version of two parts is refused with the same text as a malformed
    // record.
    EXPECT_EQ(verify(release(), u"2.1.0"_qs), u"none");
    EXPECT_EQ(verify(release(), u"3.0.0"_qs, 0), u"none");
    EXPECT_EQ(verify(release(), u"2.0"_qs), kExpired);
    // The floor is inclusive: sequence 7 passes a floor of 7 and fails one of 8.
    EXPECT_EQ(verify(release(), u"2.0.0"_qs, 7), u"candidate 2.1.0");
    EXPECT_EQ(verify(release(), u"2.0.0"_qs, 8), kBackwards);
    // An old release below the floor is refused before the version is compared.
    EXPECT_EQ(verify(release(), u"3.0.0"_qs, 8), kBackwards);
    // So is bad metadata on a release that is not newer.
    EXPECT_EQ(verify(release([](QJsonObject&, QJsonObject& p) { p.insert(u"size"_qs, 0); }), u"3.0.0"_qs), kMetadata);
}

TEST(OnlineUpdatesTest, FeedOverHttps)
{
    // Declared before the environment, which is given a pointer to it.
    ManualClock clock(testNow());
    FakeReleaseHost host;
    const OnlineUpdates::Environment environment = host.environment(&clock);
    // Gives the same three kinds of text as verify(), but through check(), so the trust file and
    // the HTTP transfer take part.
    const auto checkFeed = [&](qint64 floor = 0) {
        std::optional<OnlineUpdates::Candidate> candidate;
        const QString failure =
            failureOf([&] { candidate = OnlineUpdates::check(u"2.0.0"_qs, floor, environment, {}); });
        return failure != kNone ? failure : candidate ? u"candidate "_qs + candidate->version : u"none"_qs;
    };

    host.publish(host.release());
    EXPECT_EQ(checkFeed(), u"candidate 2.1.0");
    EXPECT_EQ(checkFeed(8), kBackwards);
    const auto request = host.server.requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, FakeReleaseHost::feedPath);

    // Exactly the cap is read; one byte more is too large.
    QByteArray document = FakeReleaseHost::document(host.release());
    // Pads the document to exactly the cap with trailing spaces, which JSON allows after a value,
    // so it still parses and only its length is tested.
    document.append(QByteArray(OnlineUpdates::maximumDocumentSize - document.size(), ' '));
    host.serve(200, document);
    EXPECT_EQ(checkFeed(), u"candidate 2.1.0");
    host.serve(200, document + ' ');
    EXPECT_EQ(checkFeed(), u"The update manifest is too large.");

    // A redirect is the reply, never followed.
    host.server.on("GET", QString::fromLatin1(FakeReleaseHost::feedPath), [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.send(302, {}, {{"Location", "https://elsewhere.example/feed.json"}});
    });
    // The status in the text is the redirect's own 302, and the Location target is not asked.
    EXPECT_EQ(checkFeed(), u"The macOS update feed is unavailable. Try again later. (HTTP 302)");
}

TEST(OnlineUpdatesTest, TrustFileOfTheBundle)
{
    ManualClock clock(testNow());
    FakeReleaseHost host;
    host.publish(host.release());
    const OnlineUpdates::Environment environment = host.environment(&clock);
    // Drops the candidate and reports only the failure. The published release stays the same
    // throughout, so the trust file alone decides the result.
    const auto checkFeed = [&] { return failureOf([&] { OnlineUpdates::check(u"2.0.0"_qs, 0, environment, {}); }); };

    // The three bytes in front are the UTF-8 byte order mark; a trust file that starts with it is
    // accepted.
    host.trustFile("\xEF\xBB\xBF" + FakeReleaseHost::trustDocument(FakeReleaseHost::key().trustKey()));
    EXPECT_EQ(checkFeed(), kNone);
    host.trustFile(FakeReleaseHost::trustDocument(FakeReleaseHost::key().trustKey(u"other"_qs)));
    EXPECT_EQ(checkFeed(), kSignature);
    host.trustFile("{}");
    // Only asks for some failure, since the wording for a document without the expected fields is
    // not pinned here.
    EXPECT_NE(checkFeed(), kNone);
    // An empty trust file gives the same message as the shipped bundle below.
    host.trustFile({});
    EXPECT_EQ(checkFeed(), u"Update signature trust data is missing.");
    // The production bundle of the tests ships no trust key.
    OnlineUpdates::Environment shipped = environment;
    // Works on a copy in which only the bundle path differs, so the fake host and clock stay in
    // use.
    shipped.bundlePath = QString::fromUtf8(ORVANE_TEST_BUNDLE);
    EXPECT_EQ(failureOf([&] { OnlineUpdates::check(u"2.0.0"_qs, 0, shipped, {}); }),
              u"Update signature trust data is missing.");
}

namespace {

// Supplies one environment over a fake host, fake installer tools and a temporary folder. Tests
// compare the folder's entries before and after to see what download() and install() leave behind.
class OnlineDownloadTest : public ::testing::Test {
protected:
    // Publishes a release for exactly these bytes, serves them as the package and returns what
    // check() finds. The signed size and digest therefore match whatever is passed in, even a
    // package whose own metadata names another version.
    OnlineUpdates::Candidate candidateFor(const QByteArray& bytes, const QString& version = u"2.1.0"_qs)
    {
        host.publish(host.release(version, 7, bytes));
        host.servePackage(bytes);
        const auto candidate = OnlineUpdates::check(u"2.0.0"_qs, 0, environment, {});
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing candidate is
        // recorded here and an empty one returned below.
        EXPECT_TRUE(candidate);
        return candidate.value_or(OnlineUpdates::Candidate{});
    }

    ManualClock clock{testNow()};
    QTemporaryDir temporary;
    test::FakeInstallerTools tools;
    FakeReleaseHost host;
    // Declared last because its initializer uses clock, temporary, tools and host, and members are
    // initialized in order of declaration.
    OnlineUpdates::Environment environment = host.environment(&clock, tools.environment(temporary.path()));
};

} // namespace

TEST_F(OnlineDownloadTest, PackageIsCheckedAgainstTheSignedValues)
{
    const QByteArray bytes = test::FakePackage{.version = u"2.1.0"_qs}.bytes();
    const OnlineUpdates::Candidate candidate = candidateFor(bytes);
    {
        // The block ends this object's life before the folder is listed below: the Download owns
        // its folder and removes it when destroyed.
        const OnlineUpdates::Download download = OnlineUpdates::download(candidate, environment, {});
        EXPECT_EQ(QFileInfo(download.file()).fileName(), u"OrvaneConsole-2.1.0.pkg");
        EXPECT_EQ(QFileInfo(download.file()).absolutePath(), download.folder());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(download.folder()).constData(), &st), 0);
        // Owner access only, so other users of the machine cannot replace the package between
        // download and installation.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QFile file(download.file());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());

    // The returned Download is dropped inside the lambda, so even a transfer that succeeded would
    // leave no folder behind.
    const auto downloadText = [&] { return failureOf([&] { OnlineUpdates::download(candidate, environment, {}); }); };
    QByteArray changed = bytes;
    // One byte differs and the length does not, so the size check passes and the checksum has to
    // catch it.
    changed[3] = 'X';
    host.servePackage(changed);
    EXPECT_EQ(downloadText(), u"The download checksum did not match the signed release.");
    // One byte too few here and one too many below: the size must match exactly, and it is
    // reported before the checksum.
    host.servePackage(bytes.chopped(1));
    EXPECT_EQ(downloadText(), u"The download size did not match the signed release.");
    host.servePackage(bytes + 'x');
    EXPECT_EQ(downloadText(), u"The download size did not match the signed release.");
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());

    // Past the signed size the transfer ends at once, however long the reply.
    host.server.on("GET", u"/orvane/downloads/*"_qs, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.drip(200, QByteArray(4096, 'p'), std::chrono::milliseconds(5));
    });
    EXPECT_EQ(downloadText(), u"The download size did not match the signed release.");
    host.server.on("GET", u"/orvane/downloads/*"_qs, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.send(404, "missing");
    });
    // Any reply other than the package gives this one text, for the 404 here and the redirect
    // below. Unlike the feed's message, it carries no status.
    EXPECT_EQ(downloadText(), u"The Mac installer could not be downloaded.");
    host.server.on("GET", u"/orvane/downloads/*"_qs, [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.send(302, {}, {{"Location", "https://elsewhere.example/x.pkg"}});
    });
    EXPECT_EQ(downloadText(), u"The Mac installer could not be downloaded.");
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());
}

TEST_F(OnlineDownloadTest, InstallHandsTheVerifiedDownloadToTheInstaller)
{
    QObject receiver;
    test::Completion completion;
    QStringList opened;
    // Records the path and reports success in place of opening anything. It has to be set before
    // install() is given the environment.
    environment.installer.openInstaller = [&](const QString& path) {
        opened << path;
        return true;
    };

    OnlineUpdates::install(&receiver, candidateFor(test::FakePackage{.version = u"2.1.0"_qs}.bytes()), environment,
                           completion.done(), completion.failed());
    EXPECT_EQ(completion.wait(), kNone);
    ASSERT_EQ(opened.size(), 1);
    // Only the installer's staged copy is left; the download folder went.
    EXPECT_EQ(test::entriesOf(temporary.path()), QStringList{QFileInfo(opened[0]).dir().dirName()});
    // The staged copy outlives a successful install, so the test removes it; otherwise the
    // empty-folder checks below would fail.
    QDir(QFileInfo(opened[0]).absolutePath()).removeRecursively();

    // A package whose metadata names another version than the release.
    OnlineUpdates::install(&receiver, candidateFor(test::FakePackage{.version = u"2.1.1"_qs}.bytes()), environment,
                           completion.done(), completion.failed());
    EXPECT_EQ(completion.wait(), u"The installer changed. Check for updates again.");
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());

    // On this machine there is no signature to check a package against.
    environment.installer.signingTeam = runningCodeSigningTeam;
    OnlineUpdates::install(&receiver, candidateFor(test::FakePackage{.version = u"2.1.0"_qs}.bytes()), environment,
                           completion.done(), completion.failed());
    EXPECT_EQ(completion.wait(), u"Updates require a Developer ID–signed app.");
    // Still the one path from the first install: neither failed attempt reached the installer.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(test::entriesOf(temporary.path()).isEmpty());
}
