#pragma once

#include "platform/Error.h"

namespace ov {

// The WS-Management operation-timeout fault: the PC had nothing new within the
// request's OperationTimeout. Only the Receive loop expects it and polls again;
// anywhere else it reaches the caller as a failure of its own.
class WinRMFault : public Error {
public:
    enum class Case { operationTimeout };

    static WinRMFault operationTimeout() { return WinRMFault(Case::operationTimeout); }

    Case kind() const { return case_; }
    QString description() const override;

    bool operator==(const WinRMFault& other) const { return case_ == other.case_; }

private:
    explicit WinRMFault(Case which) : case_(which) {}
    Case case_;
};

} // namespace ov
