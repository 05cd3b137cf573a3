#include "platform/Error.h"

namespace ov {

const char* Error::what() const noexcept
{
    try {
        what_ = description().toStdString();
    } catch (...) {
        return "ov::Error";
    }
    return what_.c_str();
}

QString Cancelled::description() const
{
    return QStringLiteral("The operation was cancelled.");
}

} // namespace ov
