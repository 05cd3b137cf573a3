/*
 * Builds the placeholder blocks that stand in for results until a page is collected. fields() and
 * storageTiles() put the pending() text beside each label, and storageTiles() hands its rows to
 * table() for wrapping.
 */
#include "diagnostics/model/DiagnosticPreview.h"

namespace ov {

const std::array<DiagnosticPreview, 4>& DiagnosticPreview::allCases()
{
    static const std::array<DiagnosticPreview, 4> all = {windows, localMac, sshMac, managedMac};
    return all;
}

QString DiagnosticPreview::pending()
{
    // The inventory summary recognises this exact text as a placeholder and leaves it out, so a
    // new wording must be changed there too.
    return QStringLiteral("Pending scan");
}

DiagnosticBlock DiagnosticPreview::fields(const QString& title, const QStringList& labels)
{
    DiagnosticBlock block;
    block.title = title;
    block.fields.reserve(labels.size());
    for (const QString& label : labels)
        block.fields.append(DiagnosticField{label, pending()});
    return block;
}

DiagnosticBlock DiagnosticPreview::table(const QString& title, const QStringList& columns,
                                         const QList<QStringList>& rows)
{
    DiagnosticBlock block;
    block.title = title;
    block.table = DiagnosticTable{columns, rows};
    return block;
}

DiagnosticBlock DiagnosticPreview::storageTiles(const QStringList& labels)
{
    QList<QStringList> rows;
    rows.reserve(labels.size());
    // Each row has three cells to match the three headers below; the scope stays blank.
    for (const QString& label : labels)
        rows.append(QStringList{label, pending(), QString()});
    return table(QStringLiteral("Quick Storage Readouts"),
                 {QStringLiteral("Location"), QStringLiteral("Size"), QStringLiteral("Scope")}, rows);
}

} // namespace ov
