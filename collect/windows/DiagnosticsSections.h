#pragma once

#include <QStringList>

// The diagnostic sections that enrolled agents offer, by exact name.
namespace ov::Diagnostics {

// What macOS agents collect.
extern const QStringList sections;
// What Windows agents collect: one section per diagnostic page, in page order.
extern const QStringList windowsSections;

} // namespace ov::Diagnostics
