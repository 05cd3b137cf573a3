#pragma once

#include "diagnostics/model/DiagnosticResult.h"
#include "platform/InterfaceList.h"

namespace ov::LocalDiagnostics {

// "Adapters / IP Configuration": every interface with an IPv4 or IPv6
// address, its state and its addresses, sorted by name. "Interfaces and IP
// Addresses" with an issue when the system gives no list. Never fails.
DiagnosticBlock interfaces(const InterfaceList& list = InterfaceList::system());

} // namespace ov::LocalDiagnostics
