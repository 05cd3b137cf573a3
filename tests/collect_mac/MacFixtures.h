#pragma once

#include "support/TestSupport.h"

#include <QString>

namespace ov::test {

// A recorded or hand-made macOS tool output under tests/fixtures/macos/, as text.
inline QString macOutput(const char* name)
{
    return QString::fromUtf8(fixture(QStringLiteral("macos/") + QString::fromUtf8(name)));
}

} // namespace ov::test
