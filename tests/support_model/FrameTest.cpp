/*
 * Follows screen frames from raw bytes to the picture the viewer shows. FrameDecoder is tested
 * alone with good, oversized and damaged images; the other tests run a session whose fake service
 * has its frame status, headers or body changed, and let the viewer fetch again through h.cycle()
 * before checking it. A refused or undecodable frame clears the picture and blocks input but
 * leaves the session running, whereas a body over the byte cap ends the session. A new display
 * revision also discards the drawings made on the old one.
 */
#include "SupportHarness.h"

#include "support/model/FrameDecoder.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

namespace {

const QString route = FakeSupportService::route;

// A real PNG whose header then claims another size (with a correct checksum).
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray png = encodedFrame(4, 4);
    // Offsets count from the chunk type: 4 bytes of type, width at 4, height at 8. The 13 data
    // bytes end at 17, where the checksum is stored. PNG numbers are big-endian.
    const qsizetype ihdr = png.indexOf("IHDR");
    qToBigEndian(width, png.data() + ihdr + 4);
    qToBigEndian(height, png.data() + ihdr + 8);
    // The checksum covers the chunk's type and data but not its length field. Without a new one, a
    // decoder could reject the file as corrupt before the declared size mattered.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + ihdr), 4 + 13);
    qToBigEndian(quint32(crc), png.data() + ihdr + 17);
    return png;
}

// A real JPEG whose frame header claims another size.
QByteArray jpegDeclaring(quint16 width, quint16 height)
{
    QByteArray jpeg = encodedFrame(8, 8, "JPEG");
    // FF C0 marks a baseline frame header. Two bytes of length and one of precision follow the
    // marker, so height is at 5 and width at 7, the reverse of PNG's order. This header has no
    // checksum to renew.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    qToBigEndian(height, jpeg.data() + sof + 5);
    qToBigEndian(width, jpeg.data() + sof + 7);
    return jpeg;
}

} // namespace

TEST(FrameDecoderTest, ReadsOnlyPngAndJpegWithinTheSizeLimits)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size; // invalid: does not decode
    };
    QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    // The side limit is inclusive: 16384 decodes, 16385 does not. 16000 a side is within it, yet
    // that header declares 256 million pixels over the data of a 4 by 4 picture and must fail too.
    // The PNG cut to 40 bytes keeps its complete header, which ends at byte 33, so a readable size
    // alone is not enough.
    const QList<Case> cases{
        {"png", encodedFrame(64, 36), QSize(64, 36)},
        {"jpeg", encodedFrame(32, 16, "JPEG"), QSize(32, 16)},
        {"png at the side limit", encodedFrame(16384, 1), QSize(16384, 1)},
        {"png over the side limit", encodedFrame(16385, 1), QSize()},
        {"png declaring 100000 a side", pngDeclaring(100000, 100000), QSize()},
        {"png declaring 16000 a side", pngDeclaring(16000, 16000), QSize()},
        {"jpeg declaring 60000 a side", jpegDeclaring(60000, 60000), QSize()},
        {"gif", gif, QSize()},
        {"text", QByteArray("not a picture"), QSize()},
        {"truncated png", encodedFrame(64, 36).left(40), QSize()},
        {"empty", QByteArray(), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = FrameDecoder::decode(c.bytes);
        if (c.size.isValid())
            EXPECT_EQ(image.size(), c.size);
        else
            EXPECT_TRUE(image.isNull());
    }
}

TEST(FrameTest, FramesAtAndOverTheByteCap)
{
    {
        SupportHarness h;
        QByteArray atCap = encodedFrame(64, 36);
        // Zeros after the end of the PNG bring the body to exactly the cap; the decoder has to
        // ignore them.
        atCap.append(QByteArray(SupportViewer::maxFrameBytes - atCap.size(), '\0'));
        h.support.update([&](auto& s) { s.frame.body = atCap; });
        h.startActive();
        EXPECT_EQ(h.viewer->image().size(), QSize(64, 36));
        EXPECT_TRUE(h.viewer->monitoring());
    }
    {
        SupportHarness h;
        h.support.update([](auto& s) { s.frame.body = QByteArray(SupportViewer::maxFrameBytes + 1, 'x'); });
        h.start();
        ASSERT_TRUE(waitFor([&] { return !h.viewer->monitoring(); }));
        // One byte more stops monitoring, and the viewer also tells the service that the session
        // is over.
        EXPECT_EQ(h.viewer->state(), "Management response is too large.");
        ASSERT_TRUE(waitFor([&] { return h.count("POST", route + "/end") == 1; }));
    }
}

// Frames that are not shown: the frame is reset, the session goes on.
TEST(FrameTest, RefusedAndUndecodableFrames)
{
    struct Case {
        const char* name;
        std::function<void(FakeSupportService::Frame&)> frame;
        bool accepted; // revision taken, though there may be no picture
    };
    // Faults in the status or headers refuse the frame as a whole, leaving no revision or time.
    // Faults in the body come after the headers were accepted, so both are kept. "3a" must not be
    // read as 3.
    const QList<Case> cases{
        {"204", [](auto& f) { f.status = 204; }, false},
        {"revision of another display", [](auto& f) { f.revision = "2"; }, false},
        {"revision not an integer", [](auto& f) { f.revision = "3a"; }, false},
        {"no revision", [](auto& f) { f.revision.reset(); }, false},
        {"no frame time", [](auto& f) { f.time.reset(); }, false},
        {"huge declared picture", [](auto& f) { f.body = pngDeclaring(100000, 100000); }, true},
        {"undecodable body", [](auto& f) { f.body = "GIF89a and then nothing"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportHarness h;
        h.startActive();
        ASSERT_FALSE(h.viewer->image().isNull());
        h.support.update([&](auto& s) {
            c.frame(s.frame);
            if (c.accepted)
                s.frame.time = "t2";
        });
        ASSERT_TRUE(h.cycle(350ms, 2));
        SupportViewer& v = *h.viewer;
        EXPECT_TRUE(v.image().isNull());
        EXPECT_FALSE(v.canInput());
        EXPECT_EQ(v.revision(), c.accepted ? std::optional<qint64>(3) : std::nullopt);
        EXPECT_EQ(v.frameTime(), c.accepted ? std::optional<QString>("t2") : std::nullopt);
        EXPECT_TRUE(v.monitoring());
        EXPECT_EQ(v.state(), "Control session active");
        if (!c.accepted) {
            // The shown frame was dropped: a button the host holds is released.
            ASSERT_TRUE(waitFor([&] { return !h.bodies("POST", route + "/input").isEmpty(); }));
            EXPECT_EQ(h.bodies("POST", route + "/input"), (QList<QJsonObject>{QJsonObject{{"kind", "release"}}}));
        }
    }
}

TEST(FrameTest, UnchangedFramesAreDecodedOnceAndNewRevisionsResetDrawings)
{
    SupportHarness h;
    h.startActive();
    SupportViewer& v = *h.viewer;
    // Qt gives separately created images different cache keys, so an equal key later means that
    // the same decoded picture was kept.
    const qint64 first = v.image().cacheKey();
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(v.image().cacheKey(), first);
    EXPECT_TRUE(v.canInput());

    h.support.update([](auto& s) {
        s.frame.time = "t2";
        s.frame.body = encodedFrame(80, 40, "JPEG");
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_NE(v.image().cacheKey(), first);
    EXPECT_EQ(v.image().size(), QSize(80, 40));

    v.setDrawingTool(DrawingTool::highlight);
    v.setNumberedDrawings(true);
    v.setDrawingColor("#3B82F6");
    // One numbered drawing gives the revision change something to clear: the list holds one and
    // the next number is 2.
    v.draw({0.1, 0.1}, {0.3, 0.3}, 3);
    ASSERT_TRUE(waitFor([&] { return !v.drawingBusy(); }));
    ASSERT_EQ(v.drawings().size(), 1);
    EXPECT_EQ(v.nextDrawingNumber(), 2);

    // The host switches displays: revision 4 from the poll and the frame.
    h.support.update([](auto& s) {
        QJsonObject settings = s.poll["settings"].toObject();
        settings["displayRevision"] = 4;
        s.poll["settings"] = settings;
        s.frame.revision = "4";
    });
    ASSERT_TRUE(h.cycle(350ms, 2));
    EXPECT_EQ(v.revision(), 4);
    EXPECT_EQ(v.minimumRevision(), 4);
    EXPECT_EQ(v.drawingRevision(), 4);
    EXPECT_TRUE(v.drawings().isEmpty());
    // Numbering starts again along with the empty list.
    EXPECT_EQ(v.nextDrawingNumber(), 1);
    EXPECT_EQ(v.drawingMessage(), std::nullopt);

    // A frame of the old revision is refused from now on.
    h.support.update([](auto& s) { s.frame.revision = "3"; });
    ASSERT_TRUE(h.cycle(350ms, 2));
    // Revision 3 was good before, but is now below minimumRevision(), which is 4.
    EXPECT_TRUE(v.image().isNull());
}
