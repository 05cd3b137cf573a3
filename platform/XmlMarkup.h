#pragma once

#include <QByteArrayView>

namespace ov::xmlmarkup {

// Refuse elements with more attributes than any real document carries: an XML
// tokenizer checks each new attribute against the earlier ones, so one
// element with a hundred thousand of them takes seconds to tokenize.
inline constexpr int maxAttributes = 256;

// Whether no start tag of `xml` carries more than `limit` attributes. One pass
// over the bytes that steps over comments, CDATA sections, processing
// instructions, declarations and quoted values; a tag cut off at the end is
// counted as far as it goes. Whether the markup is well-formed is left to the
// parser that reads it next.
bool attributesWithin(QByteArrayView xml, int limit = maxAttributes);

} // namespace ov::xmlmarkup
