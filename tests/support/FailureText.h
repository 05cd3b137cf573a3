#pragma once

#include "platform/Error.h"

#include <QString>

namespace ov::test {

// The error text of `call`: "(cancelled)" for a cancellation, "(returned)"
// when it returns.
template <class Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const Cancelled&) {
        return QStringLiteral("(cancelled)");
    } catch (const Error& error) {
        return error.description();
    }
    return QStringLiteral("(returned)");
}

} // namespace ov::test
