#include "platform/XmlMarkup.h"

namespace ov::xmlmarkup {

namespace {

// The index just past `terminator` at or after `from`, or the end.
qsizetype after(QByteArrayView xml, qsizetype from, QByteArrayView terminator)
{
    const qsizetype found = xml.indexOf(terminator, from);
    return found < 0 ? xml.size() : found + terminator.size();
}

} // namespace

bool attributesWithin(QByteArrayView xml, int limit)
{
    const qsizetype size = xml.size();
    qsizetype i = 0;
    while (true) {
        i = xml.indexOf('<', i);
        if (i < 0)
            return true;
        const QByteArrayView rest = xml.sliced(i);
        if (rest.startsWith("<!--")) {
            i = after(xml, i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = after(xml, i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = after(xml, i + 2, "?>");
        } else {
            // Declarations (with an internal subset in brackets) and end tags,
            // or a start tag, in which every attribute has exactly one '='
            // outside quotes.
            const bool startTag = !rest.startsWith("<!") && !rest.startsWith("</");
            int brackets = 0;
            int attributes = 0;
            char quote = 0;
            for (i += startTag ? 1 : 2; i < size; ++i) {
                const char c = xml[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[' && !startTag) {
                    ++brackets;
                } else if (c == ']' && !startTag) {
                    --brackets;
                } else if (c == '=' && startTag) {
                    if (++attributes > limit)
                        return false;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
        }
        if (i >= size)
            return true;
    }
}

} // namespace ov::xmlmarkup
