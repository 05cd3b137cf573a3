/*
 * Decodes a PNG or JPEG picture under limits on its sides and memory. The signature picks the
 * reader, the size in the header is tested before the pixels are read, and a refusal at either
 * step returns a null image.
 */
#include "support/model/FrameDecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace ov {

namespace {

// The format from the first bytes, never from what the reply says it is.
QByteArray formatOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

} // namespace

QImage FrameDecoder::decode(const QByteArray& bytes)
{
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty())
        return {};
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // This is a static setting in Qt and so holds for the whole process. At 4 bytes a pixel,
    // 16,384 by 16,384 needs 1,024 MB and is refused here although both sides pass.
    reader.setAllocationLimit(allocationLimitMB);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.width() > maxSide || image.height() > maxSide)
        return {};
    return image;
}

} // namespace ov
