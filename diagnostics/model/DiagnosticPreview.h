#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace ov {

struct ScanOptions;

// The kind of the current target as the page views see it, and the
// placeholder blocks shown for a page before it has been collected.
class DiagnosticPreview {
public:
    enum Value : quint8 {
        windows,
        localMac,
        sshMac,
        managedMac,
    };

    constexpr DiagnosticPreview(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }
    static const std::array<DiagnosticPreview, 4>& allCases();

    // The placeholder blocks of `page` for this kind of target. Defined with
    // the views (diagnostics/views), which may use the Mac scan settings and
    // the Windows layout; nothing below the views calls it.
    QList<DiagnosticBlock> blocks(DiagnosticPage page, const ScanOptions& options) const;

    // The value of every placeholder field and tile.
    static QString pending();

    // A block of one "Pending scan" field per label, in order.
    static DiagnosticBlock fields(const QString& title, const QStringList& labels);
    // A block holding only a table of these columns and rows.
    static DiagnosticBlock table(const QString& title, const QStringList& columns, const QList<QStringList>& rows);
    // "Quick Storage Readouts": one row [label, "Pending scan", ""] per label.
    static DiagnosticBlock storageTiles(const QStringList& labels);

private:
    // Quick readouts, local disks and network storage.
    static QList<DiagnosticBlock> storage();
    static QList<DiagnosticBlock> localBlocks(DiagnosticPage page, const ScanOptions& options);
    static QList<DiagnosticBlock> sshBlocks(DiagnosticPage page, const ScanOptions& options);

    Value value_;
};

inline size_t qHash(DiagnosticPreview kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind.value()), seed);
}

} // namespace ov

template <>
struct std::hash<ov::DiagnosticPreview> {
    size_t operator()(ov::DiagnosticPreview kind) const noexcept { return std::hash<int>()(kind.value()); }
};
