#pragma once

#include "diagnostics/model/DiagnosticPage.h"
#include "diagnostics/model/DiagnosticResult.h"
#include "workspace/WorkspaceState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The values of the dashboard overview: the health table and the tiles, as
// plain functions over the readings and what the probe found.
namespace ov::DashboardSummary {

using Readings = QHash<DiagnosticPage, LocalReading>;

// One tile of the overview: what it shows and the page it opens.
struct Tile {
    QString title;
    QString value;
    DiagnosticPage page = DiagnosticPage::dashboard;

    bool operator==(const Tile&) const = default;
};

// The value of the first field (or first table row, by its first cell) whose
// label is in `labels`.
std::optional<QString> field(const Readings& readings, DiagnosticPage page, const QStringList& labels);
// The first three cells of the first row of the first block titled `title`.
std::optional<QString> firstRow(const Readings& readings, DiagnosticPage page, const QString& title);
// "<n> entries" over the blocks titled one of `titles`, or "See scan results".
std::optional<QString> count(const Readings& readings, DiagnosticPage page, const QSet<QString>& titles);
// A block with an issue, or a "Findings" table with rows.
bool isNotice(const DiagnosticBlock& block);

// The pages of the overview table: the profile's when given, else all but the dashboard.
QList<DiagnosticPage> overviewPages(const std::optional<QList<DiagnosticPage>>& pages);
// "Section", "Data freshness", "Collected", "Health evidence".
DiagnosticTable overviewTable(const WorkspaceState& state, bool windows,
                              const std::optional<QList<DiagnosticPage>>& pages, const QDateTime& now,
                              const QLocale& locale = QLocale());
// The tiles in display order, filtered by the profile, with the pending rule applied.
QList<Tile> tiles(const WorkspaceState& state, bool windows, const QString& targetLabel,
                  const std::optional<QList<DiagnosticPage>>& pages, const QDateTime& now,
                  const QLocale& locale = QLocale());

} // namespace ov::DashboardSummary
