/*
 * Turns the output of `id -Gn` into a two-column table: groupRows makes one row per
 * blank-separated name, and applyTableRule is handed it together with the tool's block. The second
 * column holds the same constant in every row.
 */
#include "collect/mac/LocalDiagnosticsGroups.h"

#include "collect/mac/CommandRunner.h"

namespace ov::LocalDiagnostics {

QList<QStringList> groupRows(const QString& detail)
{
    QList<QStringList> rows;
    for (const QString& group : whitespacePieces(detail))
        rows << QStringList{group, QStringLiteral("Local session")};
    return rows;
}

DiagnosticBlock groups(std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block = toolBlock(toolRoot, QStringLiteral("User Group Membership"),
                                            QStringLiteral("/usr/bin/id"), {QStringLiteral("-Gn")}, std::move(stop), 7,
                                            500);
    return applyTableRule(block, {QStringLiteral("Group"), QStringLiteral("Scope")}, groupRows);
}

} // namespace ov::LocalDiagnostics
