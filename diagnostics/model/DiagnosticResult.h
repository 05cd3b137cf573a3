#pragma once

#include "diagnostics/model/DiagnosticPage.h"
#include "service/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// One labelled value, already formatted for display.
struct DiagnosticField {
    QString label;
    QString value;

    static DiagnosticField decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const DiagnosticField& other) const;
};

// A table of text cells. Rows may be shorter or longer than the header.
struct DiagnosticTable {
    QStringList columns;
    QList<QStringList> rows;

    static DiagnosticTable decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const DiagnosticTable& other) const;
};

// One titled group of results; its title is its identity. A present issue
// marks a notice even when its text is empty.
struct DiagnosticBlock {
    QString title;
    QList<DiagnosticField> fields;
    std::optional<QString> detail;
    std::optional<QString> issue;
    std::optional<DiagnosticTable> table;

    static DiagnosticBlock decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const DiagnosticBlock& other) const;
    const QString& id() const { return title; }
};

// The result of collecting one page once. Stores exactly what it is given.
struct LocalReading {
    DiagnosticPage page = DiagnosticPage::dashboard;
    QDateTime collectedAt;
    QList<DiagnosticBlock> blocks;

    static LocalReading decodeJson(const json::Object& o);
    void encodeJson(json::Writer& w) const;
    bool operator==(const LocalReading& other) const;
    DiagnosticPage id() const { return page; }
};

// The first block with this exact title, or nullptr.
const DiagnosticBlock* findBlock(const QList<DiagnosticBlock>& blocks, const QString& title);

// Instants as the snapshot files write them: seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& instant);
QDateTime fromReferenceSeconds(double seconds);

} // namespace ov
