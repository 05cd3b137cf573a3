/*
 * Turns exceptions into text, with describe() and what() both relying on an Error's own
 * description().
 */
#include "platform/Error.h"

namespace ov {

QString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

const char* Error::what() const noexcept
{
    try {
        // Kept in a member because the returned pointer must outlive this call; the next what() on
        // the same object overwrites it.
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
