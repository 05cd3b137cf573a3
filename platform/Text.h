#pragma once

#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov::text {

// Number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text`; never splits a
// cluster. Looks at no more of the text than the cut needs, so a huge text
// costs no more than a short one.
QString graphemePrefix(QStringView text, qsizetype count);

// Line feed, carriage return, vertical tab, form feed, U+0085, U+2028, U+2029.
bool isLineBreak(QChar c);
// The pieces of `text` between line breaks (CR LF counts as breaks around an
// empty piece), empty pieces dropped.
QStringList splitAtLineBreaks(QStringView text);

// Unicode text equality: canonically equivalent texts are equal.
bool canonicallyEqual(const QString& a, const QString& b);

// Standard base64 (RFC 4648) without any leniency: no white space, no
// characters outside the alphabet, length a multiple of four, padding only at
// the end. nullopt for anything else.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);

// The order in which a file browser lists names: case and character width
// count only as a final tie-break, and digit runs compare by value
// ("File 2" before "file 10"). Build one per sort; it is not shared between
// threads.
class StandardOrder {
public:
    explicit StandardOrder(const QLocale& locale = QLocale());
    // Negative, zero or positive, as a before, equal to, or after b.
    int compare(const QString& a, const QString& b) const;
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }

private:
    QCollator primary_;
    QCollator tieBreak_;
};

} // namespace ov::text
