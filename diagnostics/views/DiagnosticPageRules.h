#pragma once

#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticPreview.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "diagnostics/views/DiagnosticTile.h"
#include "workspace/WorkspaceState.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

// What a diagnostic page shows, as plain functions over the result model and
// the workspace state: the header texts, the filter, the choice of
// arrangement and the computed tiles. The views only draw what these give.
namespace ov::DiagnosticPageRules {

// Seconds after which a reading is no longer current.
constexpr qint64 staleAfterSeconds = 900;

// "Stale" when `collectedAt` lies more than 900 seconds before `now`, else "Current".
QString freshness(const QDateTime& collectedAt, const QDateTime& now);
// Time only, in the locale's short style.
QString shortTime(const QDateTime& instant, const QLocale& locale = QLocale());
// Abbreviated date and short time.
QString dateAndTime(const QDateTime& instant, const QLocale& locale = QLocale());

// Header of a page.
QString statusWord(const WorkspaceState& state, DiagnosticPage page, const QDateTime& now);
std::optional<QString> subtitle(const WorkspaceState& state, DiagnosticPage page,
                                const QLocale& locale = QLocale());
// The pages "Run All Diagnostics" collects: every collectable page, in order.
QSet<DiagnosticPage> collectablePages(const WorkspaceState& state);

// Containment as the filter tests it: case-insensitive.
bool matches(const QString& text, const QString& query);
// One block narrowed to what contains `search`, or nothing when nothing does.
// An empty (or blank) search passes the block unchanged.
std::optional<DiagnosticBlock> filtered(const DiagnosticBlock& block, const QString& search);
// The blocks of a reading after the filter, in order.
QList<DiagnosticBlock> filteredBlocks(const QList<DiagnosticBlock>& blocks, const QString& search);

enum class Arrangement {
    network,
    storage,
    identityPairs,
    userCertificatePairs,
    performancePairs,
    softwareInventory,
    standard,
};

Arrangement arrangement(DiagnosticPage page, DiagnosticPreview layout, const QList<DiagnosticBlock>& blocks);

// "Quick Network Readouts", one tile per readout of the blocks.
DiagnosticTileGroup networkTiles(const QList<DiagnosticBlock>& blocks, bool pending);
// "Quick Storage Readouts" from the readouts table or the local disks; none
// when neither gives a tile.
std::optional<DiagnosticTileGroup> storageTiles(const QList<DiagnosticBlock>& blocks);
// "Software Inventory": the four counts of the applications table. Only for
// blocks whose arrangement is the software inventory.
DiagnosticTileGroup softwareTiles(const QList<DiagnosticBlock>& blocks, bool pending,
                                  const QLocale& locale = QLocale());
// "Profile Summary" of the default arrangement: one tile per field.
DiagnosticTileGroup profileSummaryTiles(const DiagnosticBlock& block);

// The service picker's choices, in order.
const QStringList& serviceStates();
// The rows of a services table that pass the picker; none without a "Status" column.
std::optional<DiagnosticTable> serviceTable(const DiagnosticBlock& block, const QString& serviceState);

// The titles grouped by the Windows pair arrangements.
bool isVolumeBlock(const QString& title);

} // namespace ov::DiagnosticPageRules
