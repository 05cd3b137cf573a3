/*
 * Creates errors through two factories over a private constructor; `invalid` stores status 0,
 * which errorDescription() leaves out.
 */
#include "service/OVError.h"

namespace ov {

OVError::OVError(Kind kind, qint64 status, QString message)
    : kind_(kind), status_(status), message_(std::move(message))
{
}

OVError OVError::invalid(QString message)
{
    return OVError(Kind::invalid, 0, std::move(message));
}

OVError OVError::http(qint64 status, QString message)
{
    return OVError(Kind::http, status, std::move(message));
}

QString OVError::errorDescription() const
{
    if (kind_ == Kind::invalid)
        return message_;
    // "Not found" with status 404 reads "Not found (HTTP 404)".
    return message_ + QStringLiteral(" (HTTP ") + QString::number(status_) + u')';
}

} // namespace ov
