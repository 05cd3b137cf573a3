#pragma once

#include "service/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// What the PC reports for one preview or execution of a remediation action.
// Every field may be absent; only decoded, never encoded.
struct WindowsRemediationResult {
    std::optional<QString> action;
    // "Preview" or "Execute".
    std::optional<QString> mode;
    // The Windows account the run used.
    std::optional<QString> identity;
    // The run had Windows administrator rights.
    std::optional<bool> elevated;
    std::optional<QString> scope;
    std::optional<QString> output;
    std::optional<QStringList> details;
    std::optional<qint64> itemCount;
    std::optional<qint64> warnings;
    std::optional<qint64> exitCode;
    std::optional<QString> error;

    // The output and the detail lines without empty ones, one blank line
    // between them.
    QString previewText() const;

    static WindowsRemediationResult decodeJson(const json::Object& o);
    bool operator==(const WindowsRemediationResult&) const = default;
};

} // namespace ov
