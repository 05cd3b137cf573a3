#pragma once

#include <QString>

#include <exception>
#include <string>

namespace ov {

// Base of every exception the console throws on purpose. Views catch this type
// and show description() as plain text.
class Error : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

// A failure of the platform (transport, decoding, file system), carrying the
// platform's own message.
class PlatformError : public Error {
public:
    explicit PlatformError(QString message) : message_(std::move(message)) {}
    QString description() const override { return message_; }

private:
    QString message_;
};

// Thrown when a task was cancelled. It is never shown to the user: catch it
// before ov::Error wherever errors are reported, and report nothing.
class Cancelled : public Error {
public:
    QString description() const override;
};

// The text a view shows for any caught exception: an own error's
// description, else what the library said.
QString describe(const std::exception& error);

} // namespace ov
