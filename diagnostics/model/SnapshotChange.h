#pragma once

#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/LocalSnapshot.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ov {

// One difference between two snapshots. `block` is the page title and
// `field` "Coverage" when only one snapshot collected the page.
struct SnapshotChange {
    DiagnosticPage page = DiagnosticPage::dashboard;
    QString block;
    QString field;
    QString before;
    QString after;

    // Page raw value, block and field joined by U+001F.
    QString id() const;
    bool operator==(const SnapshotChange& other) const = default;
};

// The differences from `older` to `newer` within `scope`: pages in their
// declaration order, blocks in sorted title order, and in each block the field
// rows in sorted label order, then the table, output and status rows.
QList<SnapshotChange> compareSnapshots(const LocalSnapshot& older, const LocalSnapshot& newer,
                                       const QSet<DiagnosticPage>& scope);

} // namespace ov
