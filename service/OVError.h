#pragma once

#include "platform/Error.h"

#include <QString>

namespace ov {

// The error of every own operation: `invalid` shows its sentence as it is,
// `http` shows the sentence followed by " (HTTP <status>)".
class OVError : public Error {
public:
    enum class Kind { invalid, http };

    static OVError invalid(QString message);
    static OVError http(qint64 status, QString message);

    Kind kind() const { return kind_; }
    qint64 status() const { return status_; }
    const QString& message() const { return message_; }

    QString errorDescription() const;
    QString description() const override { return errorDescription(); }

    bool operator==(const OVError& other) const
    {
        return kind_ == other.kind_ && status_ == other.status_ && message_ == other.message_;
    }

private:
    OVError(Kind kind, qint64 status, QString message);
    Kind kind_;
    qint64 status_;
    QString message_;
};

} // namespace ov
