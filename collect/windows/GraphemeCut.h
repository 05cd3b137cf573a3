#pragma once

#include <QString>
#include <QStringView>

namespace ov {

// The first `limit` user-perceived characters of `text`. Looks at no more of
// the text than the cut needs, so a huge text costs no more than a short one.
QString firstGraphemes(QStringView text, qsizetype limit);

} // namespace ov
