#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>

namespace ov {

// What identifies a computer for warranty purposes.
struct WarrantyIdentity {
    QString manufacturer;
    QString model;
    // Serial number or service tag; empty when unknown or a placeholder.
    QString serial;

    WarrantyIdentity() = default;
    // Reads maker, model and serial from the fields and property tables of
    // the blocks that have no issue; later values win.
    explicit WarrantyIdentity(const QList<DiagnosticBlock>& blocks);

    // The "Warranty Identity" block of a Mac from the platform registry's
    // output in `source` (its detail); keeps the source's issue.
    static DiagnosticBlock macBlock(const DiagnosticBlock& source);

    bool operator==(const WarrantyIdentity&) const = default;
};

} // namespace ov
