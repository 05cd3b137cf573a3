/*
 * Checks how a compressed Windows diagnostic is read, in the order the reader judges it: the gzip
 * stream and its expanded size, then encoding and declarations, then the XML structure, and last
 * the tree and the text rendered from it. The stages refuse input with different messages, so
 * comparing the exact message also shows which stage stopped it. Tests of limits use input at the
 * limit and just past it, and most documents are built in memory by the helpers, with recorded
 * ones read from the fixtures.
 */
#include "collect/windows/WindowsDiagnosticPayload.h"

#include "Gzip.h"
#include "service/OVError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace Qt::StringLiterals;
using Node = WindowsDiagnosticDocument::Node;

namespace {

const QString kStart = u"Could not start Windows diagnostic decompression."_s;
// These texts must match the reader's messages exactly. They are how the tests tell one stage of
// failure from another.
const QString kTooLarge = u"The expanded Windows diagnostic exceeded 32 MB."_s;
const QString kStream = u"The Windows diagnostic gzip stream was incomplete or invalid."_s;
const QString kDocument = u"Invalid Windows diagnostic document."_s;
const QString kStructure = u"The Windows diagnostic result is not valid or exceeded the CLIXML structure limit."_s;

// The message the reader throws for a payload, or nothing when it reads it.
std::optional<QString> failureOf(const QByteArray& payload)
{
    // Only OVError is turned into a result. Another exception type would leave this function and
    // fail the test, and so would an OVError of a kind other than invalid.
    try {
        (void)WindowsDiagnosticPayload::parse(payload);
        return std::nullopt;
    } catch (const OVError& error) {
        EXPECT_EQ(error.kind(), OVError::Kind::invalid);
        return error.message();
    }
}

WindowsDiagnosticDocument parsed(const QByteArray& xml)
{
    return WindowsDiagnosticPayload::parse(test::gzip(xml));
}

QString textOf(const QByteArray& xml)
{
    return WindowsDiagnosticPayload::text(test::gzip(xml));
}

QByteArray repeated(const QByteArray& piece, qsizetype times)
{
    QByteArray out;
    // Reserving the full size first avoids repeated growth, since some callers ask for about
    // 300,000 pieces.
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A document of exactly `size` bytes: property texts padded with 'x'.
QByteArray documentOfSize(qsizetype size)
{
    const QByteArray head = "<Objs><Obj><MS>";
    const QByteArray tail = "</MS></Obj></Objs>";
    const QByteArray open = "<S N=\"P\">";
    const QByteArray close = "</S>";
    QByteArray body;
    body.reserve(size);
    qsizetype room = size - head.size() - tail.size();
    while (room > 0) {
        // The tags take 13 bytes, so a full property uses 4,013. For 33,554,432 bytes, head and
        // tail leave 33,554,399, which is 8,361 full properties and a last one of 1,706 bytes. The
        // size is exact only if that remainder is at least 13. Some 8,400 elements also stay far
        // below the element limit, so size is the one limit tested.
        const qsizetype text = std::min<qsizetype>(4'000, room - open.size() - close.size());
        body += open + QByteArray(text, 'x') + close;
        room -= open.size() + text + close.size();
    }
    return head + body + tail;
}

} // namespace

// A row has either the failure expected or lines the text must contain. Documents that hold only
// error records are read without failure but have no entries to show, which is a different result
// from being refused.
TEST(WindowsPayloadFixturesTest, RecordedDocumentsReadAsExpected)
{
    struct Row {
        const char* file;
        std::optional<QString> failure;
        QStringList lines; // lines the text must hold, each as its start
    };
    const Row rows[] = {
        {"process-cmd.1.xml", {},
         {u"SafeHandle: Microsoft.Win32.SafeHandles.SafeProcessHandle"_s, u"Handle: 3084"_s,
          u"StartTime: 2022-11-08T20:17:17.4042801-05:00"_s,
          u"Modules: System.Diagnostics.ProcessModule (cmd.exe), System.Diagnostics.ProcessModule (ntdll.dll), "_s}},
        {"hyperv-vm-selected.1.xml", {}, {u"State: Off"_s, u"Uptime: PT0S"_s}},
        {"pscustomobject-all-primitives.1.xml", {}, {u"MyString: Purée"_s, u"MyChar: 224"_s, u"MyXmlDocument: <item>"_s}},
        {"psrepositories-ordereddict.1.xml", {}, {u"PSGallery: Name: PSGallery; SourceLocation: "_s}},
        {"hashtable-config.1.xml", {}, {u"apaInstall: D:\\CACI\\WebTier\\ApacheAAP"_s}},
        {"stderr-progress.1.xml", {}, {u"SourceId: 1"_s, u"Record: "_s}},
        {"stderr-progress-error.1.xml", {}, {u"SourceId: 1"_s}},
        {"stderr-progress-tnref-error.1.xml", {}, {u"SourceId: 1"_s}},
        {"stderr-progress-error-az.1.xml", {}, {u"SourceId: 1"_s}},
        {"stderr-error-command-not-found.1.xml", {}, {u"No diagnostic entries returned."_s}},
        {"stderr-error-and-info.1.xml", {}, {u"No diagnostic entries returned."_s}},
        {"stderr-error-ansi-pwsh7.1.xml", {}, {u"No diagnostic entries returned."_s}},
        {"stderr-empty.1.xml", kStructure, {}},
        {"psrp-session-capability.1.xml", kStructure, {}},
        {"psrp-application-private-data.1.xml", kStructure, {}},
        {"psrp-progress-record.1.xml", kStructure, {}},
        {"psrp-pipeline-state-errorrecord.1.xml", kStructure, {}},
        // Header lines and two documents back to back are not one document.
        {"stderr-two-documents.1.txt", kStructure, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const QByteArray payload = test::gzip(test::fixture(u"clixml/"_s + QString::fromUtf8(row.file)));
        EXPECT_EQ(failureOf(payload), row.failure);
        // A refused payload has no text to look at, so the row ends with the message check.
        if (row.failure)
            continue;
        const QStringList lines = WindowsDiagnosticPayload::text(payload).split(u'\n');
        for (const QString& wanted : row.lines) {
            // Lines are compared by their start, because many recorded values are long and the row
            // gives just enough to identify them.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(wanted); }))
                << wanted.toStdString();
        }
    }
}

TEST(WindowsPayloadFixturesTest, AnEnumerationOfObjectsRendersAsItsItems)
{
    const QStringList lines = WindowsDiagnosticPayload::text(test::gzip(test::fixture(u"clixml/process-cmd.1.xml"_s))).split(u'\n');
    const auto modules = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(u"Modules: "); });
    ASSERT_NE(modules, lines.end());
    // Eleven separators mean twelve modules. That is below the sixteen items a list may show, so
    // the last module must still be at the end of the line.
    EXPECT_EQ(modules->count(u", "), 11);
    EXPECT_TRUE(modules->endsWith(u", System.Diagnostics.ProcessModule (msvcp_win.dll)"));
}

// The stream has to be one complete gzip member and nothing more. A second member is refused
// although the gzip format allows several, and so is a single stray byte.
TEST(WindowsPayloadStreamTest, DamagedStreamsAndTheSizeCap)
{
    const QByteArray small = test::clixml(R"(<S N="A">1</S>)");
    const QByteArray stream = test::gzip(small);
    const QByteArray exact = documentOfSize(WindowsDiagnosticPayload::kExpandedLimit);
    // 32 x 1,024 x 1,024 bytes. This guards the two boundary rows below against a changed limit
    // and against a helper that misses its size.
    ASSERT_EQ(exact.size(), 33'554'432);
    const QByteArray over = documentOfSize(WindowsDiagnosticPayload::kExpandedLimit + 1);

    struct Row {
        const char* what;
        QByteArray payload;
        std::optional<QString> failure;
    };
    // Compression level 1 keeps the large rows quick. The zeros expand to 2^28 bytes, eight times
    // the limit. Cutting 5 bytes damages only the 8 byte trailer, so the data is whole but its
    // checksum and length are not; cutting to 6 bytes ends inside the 10 byte header.
    const Row rows[] = {
        {"a whole stream", stream, {}},
        {"exactly 32 MiB expanded", test::gzip(exact, 1), {}},
        {"one byte over 32 MiB", test::gzip(over, 1), kTooLarge},
        {"a bomb of zeros", test::gzipZeros(qint64(1) << 28), kTooLarge},
        {"two members", stream + stream, kStream},
        {"stray bytes after the stream", stream + "x", kStream},
        {"a truncated stream", stream.left(stream.size() - 5), kStream},
        {"a stream cut in its header", stream.left(6), kStream},
        {"empty input", QByteArray(), kStream},
        {"a zlib stream without the gzip wrapper", test::zlibStream(small), kStream},
        {"not compressed at all", small, kStream},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failureOf(row.payload), row.failure);
    }
}

// Input with two faults must report the one found at the earlier stage, so that the message does
// not depend on which part of the data happened to be examined first.
TEST(WindowsPayloadStreamTest, StreamFailuresOutrankDocumentFailures)
{
    // Not UTF-8 and truncated: the stream is judged first.
    const QByteArray stream = test::gzip(test::clixml("<S N=\"A\">\xff</S>") + QByteArray(40'000, ' '));
    EXPECT_EQ(failureOf(stream.left(stream.size() / 2)), kStream);
    // A declaration early, then more than 32 MiB.
    EXPECT_EQ(failureOf(test::gzip("<!DOCTYPE x>" + documentOfSize(WindowsDiagnosticPayload::kExpandedLimit), 1)), kTooLarge);
}

// Declarations are refused wherever their characters occur, also inside a text or a comment, where
// XML itself would give them no meaning. That check and the one for UTF-8 come before the
// structure is judged, so these rows need not be well-formed XML.
TEST(WindowsPayloadDocumentTest, DeclarationsAndBadTextAreRefused)
{
    // Fully expanded this would be just 100 copies of "lol", or 300 characters. It is refused for
    // its declaration, not for its size.
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                            "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
                            "<Objs><Obj><MS><S N=\"A\">&lol3;</S></MS></Obj></Objs>";
    // "<!DOCTYPE" across the seam of the first two inflated chunks.
    const QByteArray lead = test::clixml("<S N=\"A\">");
    // The padding puts the declaration at offset 16,380, so "<!DO" ends the first 16,384 bytes and
    // "CTYPE" begins the next. A search that looks at each chunk alone would miss it.
    QByteArray seam = lead + QByteArray(16'384 - 4 - lead.size(), 'a') + "<!DOCTYPE" + "</S></MS></Obj></Objs>";
    struct Row {
        const char* what;
        QByteArray xml;
        QString failure;
    };
    // The byte rows cover different ways to break UTF-8: C0 AF is a two-byte form of "/", ED A0 80
    // encodes the surrogate U+D800, F4 90 80 80 would be U+110000, and E2 82 lacks its third byte.
    // The last of these comes after the closing tag, so the check must reach the end of the data.
    const Row rows[] = {
        {"an entity bomb", bomb, kDocument},
        {"a document type in a text value", test::clixml("<S N=\"A\">&lt;<!DOCTYPE</S>"), kDocument},
        {"an entity declaration in a comment", test::clixml("<!-- <!ENTITY x 'y'> -->"), kDocument},
        {"a declaration across two chunks", seam, kDocument},
        {"a byte that is never UTF-8", test::clixml("<S N=\"A\">\xff</S>"), kDocument},
        {"an overlong form", test::clixml("<S N=\"A\">\xc0\xaf</S>"), kDocument},
        {"an encoded surrogate", test::clixml("<S N=\"A\">\xed\xa0\x80</S>"), kDocument},
        {"beyond U+10FFFF", test::clixml("<S N=\"A\">\xf4\x90\x80\x80</S>"), kDocument},
        {"a sequence cut at the end", test::clixml("<S N=\"A\">a</S>") + "\xe2\x82", kDocument},
        {"lower case is not a declaration", test::clixml("<S N=\"A\">&lt;!doctype</S>"), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto failure = failureOf(test::gzip(row.xml));
        if (row.failure.isEmpty())
            EXPECT_EQ(failure, std::nullopt);
        else
            EXPECT_EQ(failure, row.failure);
    }
}

// Both limits are inclusive: 64 levels and 300,000 elements are read, one more of either is
// refused. Ordinary XML errors and a wrong root give the same message as a broken limit.
TEST(WindowsPayloadDocumentTest, StructureLimits)
{
    const auto nested = [](int depth) {
        // Objs, Obj and MS, then S elements nested inside each other.
        QByteArray open = "<Objs><Obj><MS>";
        QByteArray close = "</MS></Obj></Objs>";
        // Counting starts at 3 for the elements already open, so nested(64) adds 61 S elements.
        for (int i = 3; i < depth; ++i) {
            open += "<S N=\"A\">";
            close.prepend("</S>");
        }
        return open + close;
    };
    const auto elements = [](qsizetype count) {
        // The 3 taken off are Objs, Obj and MS, which count as elements too.
        return "<Objs><Obj><MS>" + repeated("<S N=\"A\"/>", count - 3) + "</MS></Obj></Objs>";
    };
    struct Row {
        const char* what;
        QByteArray xml;
        std::optional<QString> failure;
    };
    const Row rows[] = {
        {"64 levels", nested(64), {}},
        {"65 levels", nested(65), kStructure},
        {"300,000 elements", elements(300'000), {}},
        {"300,001 elements", elements(300'001), kStructure},
        {"a root other than Objs", "<Obj><MS><S N=\"A\">1</S></MS></Obj>", kStructure},
        {"Objs without a child", "<Objs>  </Objs>", kStructure},
        {"Objs with text only", "<Objs>text</Objs>", kStructure},
        {"a syntax error", "<Objs><Obj><MS><S N=\"A\">1</MS></Obj></Objs>", kStructure},
        {"an unclosed document", "<Objs><Obj><MS>", kStructure},
        {"an undeclared entity", test::clixml("<S N=\"A\">&nbsp;</S>"), kStructure},
        {"an undeclared prefix", test::clixml("<p:S N=\"A\">1</p:S>"), kStructure},
        {"two document elements", test::clixml("") + "<Objs/>", kStructure},
        {"nothing but white space", "   ", kStructure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(failureOf(test::gzip(row.xml)), row.failure);
    }
}

// Labels stop at 256 characters and texts at 8,192, counted as a reader sees them. An "e" with a
// combining accent is one character but two code units, so a cut by code units would keep half as
// many and could separate a letter from its accent.
TEST(WindowsPayloadTreeTest, LabelsAndTextsAreCutByUserPerceivedCharacters)
{
    const QString accented = (u"e\u0301"_s).repeated(300); // 300 clusters, 600 code units
    const QByteArray xml = test::clixml("<S N=\"" + QByteArray(300, 'L') + "\">" + QByteArray(10'000, 't') + "</S>"
                                        + "<S N=\"" + accented.toUtf8() + "\">" + accented.repeated(40).toUtf8() + "</S>");
    const QByteArray pieces = "<S N=\"Pieces\">" + QByteArray(5'000, 'a') + "<![CDATA[c]]>" + QByteArray(5'000, 'b')
        + "<!-- c -->" + QByteArray(100, 'd') + "</S>";
    // The 18 bytes removed are the closing tags </MS></Obj></Objs>, which lets the third property
    // join the same object before they are added again.
    const WindowsDiagnosticDocument document = parsed(xml.left(xml.size() - 18) + pieces + "</MS></Obj></Objs>");
    const QList<WindowsDiagnosticDocument::Member> values = document.root()->values();
    ASSERT_EQ(values.size(), 3);
    // The limit runs across the pieces of one text: 5,000 of "a" leave room for 3,192 of "b", and
    // the "d" part is dropped. The CDATA "c" is left out and takes no room.
    EXPECT_EQ(values[2].node->text(), QString(5'000, u'a') + QString(3'192, u'b'));
    EXPECT_EQ(values[0].label, QString(256, u'L'));
    EXPECT_EQ(values[0].node->text(), QString(8'192, u't'));
    EXPECT_EQ(values[1].label, (u"e\u0301"_s).repeated(256));
    EXPECT_EQ(values[1].node->text(), (u"e\u0301"_s).repeated(8'192));
}

// The indentation around child elements must not become text of the elements that hold them, while
// spaces inside a value must survive parsing. Trimming is left to display().
TEST(WindowsPayloadTreeTest, TextBelongsToLeavesAndKeepsItsWhiteSpace)
{
    const WindowsDiagnosticDocument document = parsed(
        "<Objs>\n  <Obj RefId=\"0\">\n    <MS>\n      <S N=\"Padded\">  a &amp; b\t</S>\n"
        "      <S N=\"Mixed\">before<I32>1</I32>after</S>\n"
        "      <S N=\"Data\"><![CDATA[ignored]]>kept</S>\n"
        "      <S N=\"Escaped\">line_x000D__x000A_next</S>\n"
        "      <S N=\"Pieces\">before<![CDATA[x]]>after<!-- note -->&lt;end&gt;</S>\n"
        "    </MS>\n  </Obj>\n</Objs>\n");
    const Node* root = document.root();
    EXPECT_EQ(root->type(), u"Obj"_s);
    EXPECT_EQ(root->reference(), u"0"_s);
    EXPECT_EQ(root->text(), QString());
    const Node* bag = *root->children().begin();
    EXPECT_EQ(bag->type(), u"MS"_s);
    EXPECT_EQ(bag->children().size(), 5);
    EXPECT_EQ(bag->text(), QString());

    EXPECT_EQ(document.value(u"Padded")->text(), u"  a & b\t"_s);
    EXPECT_EQ(document.display(document.value(u"Padded"), 0), u"a & b"_s);
    // Text after a child element is not added, so just the part before I32 remains.
    EXPECT_EQ(document.value(u"Mixed")->text(), u"before"_s);
    EXPECT_EQ(document.value(u"Data")->text(), u"kept"_s);
    // CDATA and comments split the text into pieces without ending it. The pieces around them are
    // joined, and the escaped brackets are decoded as part of the text.
    EXPECT_EQ(document.value(u"Pieces")->text(), u"beforeafter<end>"_s);
    // Escaped characters are shown as the collector wrote them.
    EXPECT_EQ(document.display(document.value(u"Escaped"), 0), u"line_x000D__x000A_next"_s);
}

// Two objects share the id 7 and the later one wins, even for a reference that stands before both.
// References can therefore be resolved only once the whole document has been read.
TEST(WindowsPayloadTreeTest, ReferencesResolveToTheLastObjectOfTheirId)
{
    const WindowsDiagnosticDocument document = parsed(test::clixml(
        R"(<Ref N="Early" RefId="7" />)"
        R"(<Obj N="First" RefId="7"><MS><S N="Name">first</S></MS></Obj>)"
        R"(<Obj N="Second" RefId="7"><MS><S N="Name">second</S></MS></Obj>)"
        R"(<Ref N="Late" RefId="7" />)"
        R"(<Ref N="Dangling" RefId="99" />)"
        R"(<Ref N="NoId" />)"));
    EXPECT_EQ(document.display(document.value(u"Early.Name"), 0), u"second"_s);
    EXPECT_EQ(document.display(document.value(u"Late"), 0), u"Name: second"_s);
    // Comparing pointers shows that a reference leads to the object's own node and not to a copy.
    EXPECT_EQ(document.value(u"Late"), document.value(u"Second"));
    // A reference to an unknown id stays a Ref node that displays as nothing, and a path through
    // it gives null. One without an id resolves to itself.
    const Node* dangling = document.value(u"Dangling");
    ASSERT_NE(dangling, nullptr);
    EXPECT_EQ(dangling->type(), u"Ref"_s);
    EXPECT_EQ(document.display(dangling, 0), QString());
    EXPECT_EQ(document.value(u"Dangling.Name"), nullptr);
    EXPECT_EQ(document.resolve(document.value(u"NoId")), document.value(u"NoId"));
}

// Members come from the properties, the MS bag and the first dictionary, in document order. A
// dictionary entry needs both a Key and a Value, in either order, so "Broken" is left out, and a
// second dictionary is not read. Items without a label can't be reached by a path.
TEST(WindowsPayloadTreeTest, PathsIgnoreCaseAndReachIntoDictionariesAndNestedObjects)
{
    const WindowsDiagnosticDocument document = parsed(
        "<Objs><Obj RefId=\"0\">"
        "<Props><S N=\"ComputerName\">PC-7</S></Props>"
        "<MS><Obj N=\"Power\" RefId=\"1\"><MS><Obj N=\"Plans\" RefId=\"2\"><LST><S>Balanced</S></LST></Obj></MS></Obj>"
        "<S>unlabelled</S></MS>"
        "<DCT><En><S N=\"Key\">Owner</S><S N=\"Value\">Ops</S></En>"
        "<En><S N=\"Key\">Broken</S></En>"
        "<En><S N=\"Value\">v</S><S N=\"Key\"> Spaced </S></En></DCT>"
        "<DCT><En><S N=\"Key\">Second</S><S N=\"Value\">ignored</S></En></DCT>"
        "</Obj></Objs>");
    EXPECT_EQ(document.display(document.value(u"computername"), 0), u"PC-7"_s);
    EXPECT_EQ(document.display(document.value(u"OWNER"), 0), u"Ops"_s);
    EXPECT_EQ(document.display(document.value(u"power.plans"), 0), u"Balanced"_s);
    // Empty parts between dots are skipped, and by the same rule an empty path stays at the root.
    EXPECT_EQ(document.display(document.value(u"..Power..Plans."), 0), u"Balanced"_s);
    EXPECT_EQ(document.value(u"Second"), nullptr);
    EXPECT_EQ(document.value(u"Broken"), nullptr);
    EXPECT_EQ(document.value(u"ComputerName.Anything"), nullptr);
    EXPECT_EQ(document.value(u""), document.root());

    QStringList labels;
    for (const auto& member : document.root()->values())
        labels.append(member.label);
    // The label " Spaced " keeps its spaces; dictionary keys are not trimmed.
    EXPECT_EQ(labels, (QStringList{u"ComputerName"_s, u"Power"_s, u"Owner"_s, u" Spaced "_s}));
    ASSERT_TRUE(document.value(u"Power.Plans")->list());
    EXPECT_EQ(document.value(u"Power.Plans")->list()->size(), 1);
    EXPECT_FALSE(document.value(u"Power")->list());
}

TEST(WindowsPayloadRenderTest, RenderingRules)
{
    QByteArray twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += "<S>s" + QByteArray::number(i) + "</S>";
    QByteArray fifteen;
    for (int i = 1; i <= 15; ++i)
        fifteen += "<S N=\"P" + QByteArray::number(i) + "\">" + (i == 2 ? QByteArray() : "v" + QByteArray::number(i)) + "</S>";
    QByteArray deep = "<S>bottom</S>";
    // Each round wraps the previous result in a list and adds one "level" after it, so the
    // document is deeper than rendering will follow.
    for (int i = 0; i < 6; ++i)
        deep = "<Obj><LST>" + deep + "<S>level</S></LST></Obj>";

    const WindowsDiagnosticDocument document = parsed(test::clixml(
        "<Obj N=\"Twenty\"><LST>" + twenty + "</LST></Obj>"
        "<Obj N=\"Fifteen\"><MS>" + fifteen + "</MS></Obj>"
        "<Obj N=\"Shown\"><ToString> as written </ToString><MS><S N=\"Hidden\">x</S></MS></Obj>"
        "<Obj N=\"EmptyToString\"><ToString></ToString><MS><S N=\"Seen\">y</S></MS></Obj>"
        "<Obj N=\"Nested\"><MS><Obj N=\"Inner\"><MS><Obj N=\"Deepest\"><ToString>own text</ToString></Obj>"
        "<Obj N=\"Bag\"><MS><S N=\"Leaf\">z</S></MS></Obj></MS></Obj></MS></Obj>"
        "<Obj N=\"Deep\"><LST>" + deep + "</LST></Obj>"
        "<Nil N=\"Nothing\" />"
        "<Obj N=\"EmptyList\"><LST /></Obj>"
        "<S N=\"Long\">" + QByteArray(3'000, 'w') + "</S>"));

    const auto shown = [&](const char16_t* path) { return document.display(document.value(path), 0); };
    QStringList sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.append(u"s"_s + QString::number(i));
    // A list shows its first 16 items; the remaining four are dropped without a mark.
    EXPECT_EQ(shown(u"Twenty"), sixteen.join(u", "));
    QStringList twelve;
    // The first 12 members are read and empty ones are then skipped. P2 is empty, so eleven pairs
    // appear and P13 does not take its place.
    for (int i = 1; i <= 12; ++i) {
        if (i != 2)
            twelve.append(u"P%1: v%1"_s.arg(i));
    }
    EXPECT_EQ(shown(u"Fifteen"), twelve.join(u"; "));
    // A ToString text takes the place of the members and is not trimmed, unlike the text of a
    // plain value. An empty one does not count, so the next case falls back to the members.
    EXPECT_EQ(shown(u"Shown"), u" as written "_s);
    EXPECT_EQ(shown(u"EmptyToString"), u"Seen: y"_s);
    // Objects two levels down show only their own text.
    EXPECT_EQ(shown(u"Nested"), u"Inner: Deepest: own text"_s);
    // The three outer wrappers, at depths 1 to 3, each give one "level". The fourth is a list at
    // depth 4 whose two items lie at depth 5, where rendering stops, and each of them becomes "…".
    // Inner lists come first in their parents, so the marks lead.
    EXPECT_EQ(shown(u"Deep"), u"…, …, level, level, level"_s);
    EXPECT_EQ(shown(u"Nothing"), QString());
    EXPECT_EQ(shown(u"EmptyList"), QString());
    EXPECT_EQ(shown(u"Long"), QString(2'048, u'w'));
    // Starting at depth 5 gives the mark at once, whatever the node holds.
    EXPECT_EQ(document.display(document.value(u"Twenty"), 5), u"…"_s);
}

TEST(WindowsPayloadRenderTest, SharedObjectsCannotMultiplyTheWork)
{
    // Each level lists the next one sixteen times: 16^5 renderings per cell
    // if nothing bounded them, and megabytes of text for each.
    QByteArray levels;
    // L1 to L5 each refer sixteen times to the next level and L6 holds sixteen texts, so a full
    // rendering of L1 would visit 16^6 = 16,777,216 texts. The references point forward to objects
    // that come later in the document.
    for (int level = 1; level <= 6; ++level) {
        levels += "<Obj N=\"L" + QByteArray::number(level) + "\" RefId=\"r" + QByteArray::number(level) + "\"><LST>";
        if (level == 6)
            levels += repeated("<S>leaf text of some length</S>", 16);
        else
            levels += repeated("<Ref RefId=\"r" + QByteArray::number(level + 1) + "\" />", 16);
        levels += "</LST></Obj>";
    }
    const QByteArray payload = test::gzip(test::clixml(
        levels + "<Obj N=\"Applications\"><LST>" + repeated("<Ref RefId=\"r1\" />", 600) + "</LST></Obj>"));
    // Six hundred references to L1 would repeat that work for each row of the grid unless
    // rendering is bounded.
    const QList<DiagnosticBlock> blocks = WindowsDiagnosticPayload::blocks(payload, DiagnosticPage::software);
    qsizetype characters = 0;
    for (const DiagnosticBlock& block : blocks) {
        for (const DiagnosticField& field : block.fields)
            characters += field.value.size();
        for (const QStringList& row : block.table ? block.table->rows : QList<QStringList>{})
            characters += row.join(QString()).size();
    }
    // These are ceilings and not expected sizes. They need to change only if the limits on cells
    // or on the whole text are raised well above their present values.
    EXPECT_LT(characters, 40'000'000);
    EXPECT_LT(WindowsDiagnosticPayload::text(payload).size(), 600'000);
}

// A Nil member keeps its line here with an empty value, whereas the collected values on the
// dashboard leave it out. Members without a label get no line, and if none has one the fixed
// sentence is returned instead of an empty text.
TEST(WindowsPayloadTextTest, OneLinePerMemberOfTheFirstObject)
{
    EXPECT_EQ(textOf(test::clixml(R"(<S N="Name">PC</S><Nil N="Missing" /><I32 N="Count">3</I32>)")),
              u"Name: PC\nMissing: \nCount: 3"_s);
    EXPECT_EQ(textOf("<Objs><S>bare</S></Objs>"), u"No diagnostic entries returned."_s);
    EXPECT_EQ(textOf(test::clixml("<S>unlabelled</S>")), u"No diagnostic entries returned."_s);

    const QByteArray line = "<S N=\"L\">" + QByteArray(2'000, 'v') + "</S>";
    // Each line is "L: ", 2,000 letters and a line break, 2,004 characters. The limit of 524,288
    // therefore falls inside the 262nd line, after 261 x 2,004 = 523,044, which is why a "v" comes
    // right before the notice. The notice and its line break add 18 characters beyond the limit.
    const QString text = textOf(test::clixml(repeated(line, 300)));
    EXPECT_EQ(text.size(), 524'288 + 18);
    EXPECT_TRUE(text.endsWith(u"v\nOutput truncated."));
}
