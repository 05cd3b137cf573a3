#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ov {

// Placeholder blocks shown for a page before it has been collected.
class DiagnosticPreview {
public:
    // The value of every placeholder field and tile.
    static QString pending();

    // A block of one "Pending scan" field per label, in order.
    static DiagnosticBlock fields(const QString& title, const QStringList& labels);
    // A block holding only a table of these columns and rows.
    static DiagnosticBlock table(const QString& title, const QStringList& columns, const QList<QStringList>& rows);
    // "Quick Storage Readouts": one row [label, "Pending scan", ""] per label.
    static DiagnosticBlock storageTiles(const QStringList& labels);
};

} // namespace ov
