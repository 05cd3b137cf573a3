#pragma once

#include <QByteArray>
#include <QImage>

namespace ov {

// Decodes one frame of the remote screen. Only PNG and JPEG are read, and only
// pictures of at most 16,384 pixels a side within the reader's allocation
// limit: a small reply can declare a huge picture. Anything else gives a null
// image, a frame that does not decode.
class FrameDecoder {
public:
    static constexpr int maxSide = 16384;
    // Megabytes the reader may allocate for one picture.
    static constexpr int allocationLimitMB = 256;

    static QImage decode(const QByteArray& bytes);
};

} // namespace ov
