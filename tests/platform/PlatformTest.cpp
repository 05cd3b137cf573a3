/*
 * Covers four helpers that share no state: reading property lists in XML and binary form, counting
 * XML attributes, building paths inside an application bundle, and handling text by grapheme,
 * canonical form, Base64 and name order. The property list tests compare both forms of one
 * fixture, then damage the binary one to see it refused. The attribute limit is tested twice,
 * directly on markup and through the property list parser that enforces it. One bundle test
 * replaces the process-wide main bundle and has to put it back.
 */
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Text.h"
#include "platform/XmlMarkup.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(PropertyListTest, KeepsValueKinds)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleShortVersionString</key><string>2.4.1</string>
  <key>Number</key><integer>7</integer>
  <key>Nested</key><dict><key>A</key><string>x</string></dict>
  <key>Flag</key><true/>
  <key>After</key><string>y</string>
</dict></plist>)";
    const auto plist = ov::PropertyList::parse(xml);
    ASSERT_TRUE(plist);
    EXPECT_EQ(plist->string(QStringLiteral("CFBundleShortVersionString")), QStringLiteral("2.4.1"));
    // string() does not convert: an integer or a dictionary under the key gives no value, just as
    // a missing key does.
    EXPECT_FALSE(plist->string(QStringLiteral("Number")));
    EXPECT_FALSE(plist->string(QStringLiteral("Nested")));
    EXPECT_FALSE(plist->string(QStringLiteral("A"))); // nested keys are not top-level
    // This key follows the nested dictionary, so it is found only if the inner closing tag did not
    // end the reading of the outer one.
    EXPECT_EQ(plist->string(QStringLiteral("After")), QStringLiteral("y"));
    EXPECT_EQ(plist->values().value(QStringLiteral("Flag")), QVariant(true));
}

TEST(PropertyListTest, RefusesOtherDocuments)
{
    EXPECT_FALSE(ov::PropertyList::parse("<plist><array/></plist>"));
    EXPECT_FALSE(ov::PropertyList::parse("not xml"));
    // The DOCTYPE in KeepsValueKinds names an external DTD and is accepted; this one declares an
    // entity of its own and is refused.
    EXPECT_FALSE(ov::PropertyList::parse(R"(<!DOCTYPE plist [<!ENTITY a "b">]><plist><dict/></plist>)"));
}

TEST(PropertyListTest, BinaryAndXmlFormsGiveTheSameValues)
{
    const QByteArray binary = ov::test::fixture(QStringLiteral("plist/Info.binary.plist"));
    // Without this check a fixture saved as XML by mistake would still pass, and the binary reader
    // would go untested.
    ASSERT_TRUE(binary.startsWith("bplist00"));
    const auto fromBinary = ov::PropertyList::parse(binary);
    const auto fromXml = ov::PropertyList::parse(ov::test::fixture(QStringLiteral("plist/Info.xml.plist")));
    ASSERT_TRUE(fromBinary && fromXml);
    EXPECT_EQ(fromBinary->values(), fromXml->values());
    EXPECT_EQ(fromBinary->values().size(), 15);
    // The check mark is not ASCII, and binary property lists store such strings as UTF-16, so this
    // takes another path than the plain names do.
    EXPECT_EQ(fromBinary->string(QStringLiteral("CFBundleName")), QStringLiteral("Notes Pro \u2713"));
    // A binary property list has room for lengths up to 14 in an object's first byte; a longer
    // string carries its length in a separate integer.
    EXPECT_EQ(fromBinary->string(QStringLiteral("CFBundleGetInfoString")),
              QStringLiteral("A long description that needs an extended length marker"));
    const QMap<QString, QVariant>& values = fromBinary->values();
    EXPECT_EQ(values.value(QStringLiteral("LSMinimumSystemVersion")), QVariant(qint64(11)));
    // Negative integers take eight bytes in the binary form, so the sign has to survive a
    // full-width read.
    EXPECT_EQ(values.value(QStringLiteral("Offset")), QVariant(qint64(-5)));
    EXPECT_EQ(values.value(QStringLiteral("Large")), QVariant(qint64(300000)));
    EXPECT_EQ(values.value(QStringLiteral("Scale")), QVariant(1.5));
    EXPECT_EQ(values.value(QStringLiteral("LSUIElement")), QVariant(true));
    EXPECT_EQ(values.value(QStringLiteral("NSHighResolutionCapable")), QVariant(false));
    // These keys are kept, but with an invalid QVariant as their value. contains() has to come
    // first, because value() also gives an invalid QVariant for a key that is absent.
    for (const char* other : {"Huge", "CFBundleDocumentTypes", "NSAppTransportSecurity", "Icon", "Built"}) {
        ASSERT_TRUE(values.contains(QString::fromLatin1(other))) << other;
        EXPECT_FALSE(values.value(QString::fromLatin1(other)).isValid()) << other;
    }
}

TEST(PropertyListTest, DamagedBinaryFormsAreRefused)
{
    const QByteArray binary = ov::test::fixture(QStringLiteral("plist/Info.binary.plist"));
    // Cut anywhere, the trailer no longer describes the file.
    for (qsizetype size = 0; size < binary.size(); ++size)
        EXPECT_FALSE(ov::PropertyList::parse(binary.left(size))) << size;
    // Trailer fields that point outside the file or outside the object area.
    const qsizetype trailer = binary.size() - 32;
    // Bytes to write over the good file from position at. The trailer is the last 32 bytes, and
    // its multi-byte fields are big-endian.
    struct Change {
        qsizetype at;
        QByteArray bytes;
    };
    const Change changes[] = {
        {trailer + 6, QByteArray(1, '\0')},                    // offset size 0
        {trailer + 7, QByteArray(1, '\x09')},                  // reference size 9
        {trailer + 8, QByteArray::fromHex("7fffffffffffffff")}, // object count
        {trailer + 16, QByteArray::fromHex("0000000000000023")}, // top object past the last
        {trailer + 24, QByteArray::fromHex("ffffffffffffff00")}, // table offset
        {trailer + 24, QByteArray::fromHex("0000000000000004")}, // table inside the header
        {9, QByteArray::fromHex("10ff")},                      // top dictionary of 255 pairs
        {9, QByteArray::fromHex("13ffffffffffffffff")},        // ... of 2^64 - 1 pairs
    };
    for (const Change& change : changes) {
        QByteArray damaged = binary;
        // As many bytes go out as come in, so the file keeps its size and the trailer keeps its
        // place.
        damaged.replace(change.at, change.bytes.size(), change.bytes);
        EXPECT_FALSE(ov::PropertyList::parse(damaged)) << change.at;
    }
    // No single changed byte makes the reader read outside the file.
    for (qsizetype at = 8; at < binary.size(); ++at) {
        // The loop starts after the eight header bytes. The result is dropped because a changed
        // byte, for instance inside a string, can still leave a readable list; what counts is that
        // parse returns.
        for (const char value : {'\x00', '\x7f', '\xff'}) {
            QByteArray damaged = binary;
            damaged[at] = value;
            (void)ov::PropertyList::parse(damaged);
        }
    }
}

TEST(PropertyListTest, ElementWithTooManyAttributesIsRefused)
{
    // Each attribute gets a name of its own, a0, a1 and so on. XML forbids repeated names, so
    // repeats would get the document refused for another reason than the limit.
    const auto plistWith = [](int attributes) {
        QByteArray tag = "<string";
        for (int i = 0; i < attributes; ++i)
            tag += " a" + QByteArray::number(i) + "=\"v\"";
        return "<plist version=\"1.0\"><dict><key>CFBundleName</key>" + tag + ">Notes</string></dict></plist>";
    };
    // The version attribute of <plist> is on another element.
    EXPECT_TRUE(ov::PropertyList::parse(plistWith(ov::xmlmarkup::maxAttributes)));
    // One attribute past the limit is enough for a refusal, and the exact limit above is still
    // accepted.
    EXPECT_FALSE(ov::PropertyList::parse(plistWith(ov::xmlmarkup::maxAttributes + 1)));
    EXPECT_FALSE(ov::PropertyList::parse(plistWith(110'000)));
}

TEST(XmlMarkupTest, CountsAttributesOfStartTagsOnly)
{
    struct Case {
        QByteArray xml;
        bool within;
    };
    // With a limit of two, equals signs and brackets inside quotes, text, comments, CDATA,
    // instructions, the DOCTYPE and end tags do not count. A start tag cut off before its bracket
    // still counts its three attributes. In the case after it the quote never closes, so z=3
    // belongs to the value of y and the count stays at two.
    const Case cases[] = {
        {"<a x=\"1\" y='2'/>", true},
        {"<a x=\"1\" y='2' z=\"3\"/>", false},
        {"<a x=\"=>=\" y='=='>text = = = =</a>", true},
        {"<!-- <a x=1 y=2 z=3> --><a/>", true},
        {"<![CDATA[<a x=1 y=2 z=3>]]>", true},
        {"<?pi x=1 y=2 z=3?><a/>", true},
        {"<!DOCTYPE a [<!ATTLIST a x CDATA '=' y CDATA '=' z CDATA '='>]><a/>", true},
        {"</a x=1 y=2 z=3>", true},
        {"<a x=1 y=2 z=3", false},
        {"<b/><a x=\"1\" y=\"2 z=3", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::xmlmarkup::attributesWithin(c.xml, 2), c.within) << c.xml.constData();
}

TEST(BundleTest, PathsInsideTheBundle)
{
    // The bundle need not exist on disk, since these paths are put together from its name.
    ov::Bundle bundle(QStringLiteral("/tmp/X.app"));
    EXPECT_EQ(bundle.infoPlistPath(), QStringLiteral("/tmp/X.app/Contents/Info.plist"));
    EXPECT_EQ(bundle.helpersPath(), QStringLiteral("/tmp/X.app/Contents/Helpers"));
    EXPECT_EQ(bundle.resource(QStringLiteral("Windows/Core.psm1")),
              QStringLiteral("/tmp/X.app/Contents/Resources/Windows/Core.psm1"));
    ov::Bundle::setMainForTesting(QStringLiteral("/tmp/Y.app"));
    EXPECT_EQ(ov::Bundle::main().path(), QStringLiteral("/tmp/Y.app"));
    // An empty path takes the replacement back, so later tests in this process do not see
    // /tmp/Y.app as the main bundle.
    ov::Bundle::setMainForTesting({});
    EXPECT_NE(ov::Bundle::main().path(), QStringLiteral("/tmp/Y.app"));
}

TEST(TextTest, GraphemesCountUserPerceivedCharacters)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one cluster, several code points
    const QString text = QStringLiteral("ab") + family + QStringLiteral("e\u0301");
    // The four are a, b, the family and the accented e, whose combining mark joins the letter
    // before it.
    EXPECT_EQ(ov::text::graphemeCount(text), 4);
    EXPECT_EQ(ov::text::graphemePrefix(text, 3), QStringLiteral("ab") + family);
    // Asking for more graphemes than there are gives the whole text.
    EXPECT_EQ(ov::text::graphemePrefix(text, 10), text);
    EXPECT_EQ(ov::text::graphemePrefix(text, 0), QString());
    EXPECT_EQ(ov::text::graphemeCount(QString()), 0);
}

// A prefix may be found by looking at just part of a long text, but the cut has to fall where it
// would if the whole text were examined.
TEST(TextTest, GraphemePrefixOfLongTextsMatchesTheWholeTextCut)
{
    const QString accented = QStringLiteral("e\u0301").repeated(1000);
    EXPECT_EQ(ov::text::graphemePrefix(accented, 300), QStringLiteral("e\u0301").repeated(300));
    // A cluster far longer than the first window.
    const QString longCluster = QStringLiteral("a") + QString(5000, QChar(0x0301)) + QStringLiteral("bc");
    // The letter a and its 5000 combining marks form one cluster of 5001 UTF-16 units; b then adds
    // one more, which gives 5002 for two clusters.
    EXPECT_EQ(ov::text::graphemePrefix(longCluster, 1), longCluster.left(5001));
    EXPECT_EQ(ov::text::graphemePrefix(longCluster, 2), longCluster.left(5002));
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(50); // regional-indicator pairs
    // Each flag is two code points of two UTF-16 units, so seven flags end at 7 * 4 = 28. Pairs
    // are counted from the start of the run, so a wrong starting point would split flags.
    EXPECT_EQ(ov::text::graphemePrefix(flags, 7), flags.left(28));
}

TEST(TextTest, CanonicalEquality)
{
    // A single code point for the accented letter equals the letter followed by a combining
    // accent, though the strings differ in length. Case is not folded.
    EXPECT_TRUE(ov::text::canonicallyEqual(QStringLiteral("\u00e9"), QStringLiteral("e\u0301")));
    EXPECT_FALSE(ov::text::canonicallyEqual(QStringLiteral("e"), QStringLiteral("E")));
}

TEST(TextTest, StrictBase64)
{
    struct Case {
        const char* text;
        bool ok;
        QByteArray bytes;
    };
    // Accepted text comes in groups of four from the standard alphabet, padded at the end. The
    // group +/+/ holds 62, 63, 62, 63, whose 24 bits are fb ff bf. Missing padding, white space, a
    // trailing newline and the URL-safe signs are refused, not skipped.
    const Case cases[] = {
        {"", true, ""},
        {"Zm9v", true, "foo"},
        {"Zm8=", true, "fo"},
        {"Zg==", true, "f"},
        {"+/+/", true, QByteArray::fromHex("fbffbf")},
        {"Zm9", false, {}},
        {"Zm 9v", false, {}},
        {"Zm9v\n", false, {}},
        {"Z===", false, {}},
        {"Zg=a", false, {}},
        {"Zm-_", false, {}},
        {"=Zm9", false, {}},
    };
    for (const auto& c : cases) {
        const auto decoded = ov::text::decodeBase64Strict(QByteArrayView(c.text));
        EXPECT_EQ(decoded.has_value(), c.ok) << c.text;
        // Reading an empty optional would be undefined, and where acceptance itself was wrong the
        // check above has already reported it.
        if (decoded && c.ok) {
            EXPECT_EQ(*decoded, c.bytes) << c.text;
        }
    }
}

TEST(TextTest, StandardOrderListsNamesLikeAFileBrowser)
{
    // The locale is given outright, so the expected order does not depend on the machine's
    // settings.
    const ov::text::StandardOrder order(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList names{QStringLiteral("file 10"), QStringLiteral("Zebra"), QStringLiteral("file 2"),
                      QStringLiteral("app"),     QStringLiteral("Äbc"),   QStringLiteral("File 2")};
    std::stable_sort(names.begin(), names.end(), order);
    // Digits compare by value, so 2 comes before 10, and an accent or a capital does not move a
    // name away from its base letter.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Äbc"), QStringLiteral("app"), QStringLiteral("file 2"),
                                  QStringLiteral("File 2"), QStringLiteral("file 10"), QStringLiteral("Zebra")}));
    // Case and width decide only between names that are otherwise equal.
    EXPECT_LT(order.compare(QStringLiteral("Safari"), QStringLiteral("safari 2")), 0);
    // The second name begins with a fullwidth capital A, so it differs in case and width and must
    // not compare as equal.
    EXPECT_NE(order.compare(QStringLiteral("app"), QStringLiteral("Ａpp")), 0);
    EXPECT_EQ(order.compare(QStringLiteral("same"), QStringLiteral("same")), 0);

    // The C locale orders names the same way, not by code units.
    const ov::text::StandardOrder plain(QLocale::c());
    // By code units "1" sorts before "9" and "B" before "a", so both of these checks would fail
    // under a plain string comparison.
    EXPECT_LT(plain.compare(QStringLiteral("tool 9"), QStringLiteral("tool 10")), 0);
    EXPECT_LT(plain.compare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
}
