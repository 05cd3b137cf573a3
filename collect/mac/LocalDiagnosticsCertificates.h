#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace ov::LocalDiagnostics {

// Rows (store, subject, SHA-256) of `security find-certificate -a -Z` output
// for the keychain at `keychainPath`; the store is its file name.
QList<QStringList> certificateRows(const QString& detail, const QString& keychainPath);

// The certificates of one keychain file as the block `title` with the table
// "Store", "Subject", "SHA-256". Never fails: a tool failure is the issue.
DiagnosticBlock certificates(const QString& title, const QString& path, std::stop_token stop = {},
                             const QString& toolRoot = QStringLiteral("/"));

} // namespace ov::LocalDiagnostics
