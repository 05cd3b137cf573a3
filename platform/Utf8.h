#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

namespace ov::text {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// fed in pieces that may split a sequence.
class Utf8Check {
public:
    bool feed(QByteArrayView bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        while (p < end && valid_) {
            if (need_ == 0) {
                while (end - p >= 8) {
                    quint64 word;
                    std::memcpy(&word, p, 8);
                    if (word & 0x8080808080808080ULL)
                        break;
                    p += 8;
                }
                if (p == end)
                    break;
                const unsigned char b = *p++;
                if (b < 0x80)
                    continue;
                low_ = 0x80;
                high_ = 0xBF;
                if (b >= 0xC2 && b <= 0xDF) {
                    need_ = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    need_ = 2;
                    if (b == 0xE0)
                        low_ = 0xA0;
                    else if (b == 0xED)
                        high_ = 0x9F;
                } else if (b >= 0xF0 && b <= 0xF4) {
                    need_ = 3;
                    if (b == 0xF0)
                        low_ = 0x90;
                    else if (b == 0xF4)
                        high_ = 0x8F;
                } else {
                    valid_ = false;
                }
            } else {
                const unsigned char b = *p++;
                if (b < low_ || b > high_) {
                    valid_ = false;
                } else {
                    --need_;
                    low_ = 0x80;
                    high_ = 0xBF;
                }
            }
        }
        return valid_;
    }
    bool valid() const { return valid_; }
    bool complete() const { return valid_ && need_ == 0; }

private:
    bool valid_ = true;
    int need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// Whether `bytes` are strict UTF-8, whole: no sequence cut at the end.
inline bool isStrictUtf8(QByteArrayView bytes)
{
    Utf8Check check;
    check.feed(bytes);
    return check.complete();
}

} // namespace ov::text
