#include "collect/windows/GraphemeCut.h"

#include "platform/Text.h"

namespace ov {

QString firstGraphemes(QStringView text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text.toString();
    // Whether a cluster ends at a position depends on what precedes it and on
    // the one character that follows. A cut that ends two code units before
    // the end of a window is therefore the cut of the whole text.
    qsizetype window = limit * 2 + 2;
    while (window < text.size()) {
        const QString cut = text::graphemePrefix(text.first(window).toString(), limit);
        if (cut.size() <= window - 2)
            return cut;
        window *= 2;
    }
    return text::graphemePrefix(text.toString(), limit);
}

} // namespace ov
