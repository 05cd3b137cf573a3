#include "platform/Text.h"

#include <QTextBoundaryFinder>

namespace ov::text {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitAtLineBreaks(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start)
                pieces << text.mid(start, i - start).toString();
            start = i + 1;
        }
    }
    return pieces;
}

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

namespace {

QString prefixOfWhole(QStringView text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text.toString();
        end = next;
        ++seen;
    }
    return text.left(end).toString();
}

} // namespace

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text.toString();
    // Whether a cluster ends at a position depends on what precedes it and on
    // the one character that follows. A cut that ends two code units before
    // the end of a window is therefore the cut of the whole text.
    qsizetype window = count * 2 + 2;
    while (window < text.size()) {
        QString cut = prefixOfWhole(text.first(window), count);
        if (cut.size() <= window - 2)
            return cut;
        window *= 2;
    }
    return prefixOfWhole(text, count);
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

std::optional<QByteArray> decodeBase64Strict(QByteArrayView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (n > 0 && text[n - 1] == '=')
        padding = (n > 1 && text[n - 2] == '=') ? 2 : 1;
    for (qsizetype i = 0; i < n - padding; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '+' || c == '/';
        if (!ok)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

namespace {

// The C locale would compare plain code units; a file browser still orders
// names by language rules there, so it gets the root collation.
QLocale collationLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

StandardOrder::StandardOrder(const QLocale& locale)
    : primary_(collationLocale(locale))
    , tieBreak_(collationLocale(locale))
{
    primary_.setNumericMode(true);
    primary_.setCaseSensitivity(Qt::CaseInsensitive);
    tieBreak_.setNumericMode(true);
    tieBreak_.setCaseSensitivity(Qt::CaseSensitive);
}

int StandardOrder::compare(const QString& a, const QString& b) const
{
    if (const int order = primary_.compare(a, b))
        return order;
    if (const int order = tieBreak_.compare(a, b))
        return order;
    return QString::compare(a, b);
}

} // namespace ov::text
