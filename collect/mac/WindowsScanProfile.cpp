#include "collect/mac/WindowsScanProfile.h"

namespace ov {

namespace {

constexpr qsizetype maximumEntries = 16;
constexpr qsizetype maximumEntryLength = 512;

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(QStringView piece)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && isHorizontalSpace(piece.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(piece.at(end - 1)))
        --end;
    return piece.mid(start, end - start).toString();
}

} // namespace

QStringList WindowsScanProfile::entries() const
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lines.size() && result.size() < maximumEntries; ++i) {
        if (i < lines.size() && !isLineBreak(lines.at(i)))
            continue;
        const QString entry = trimmedHorizontally(QStringView(lines).mid(start, i - start));
        if (!entry.isEmpty() && entry.size() <= maximumEntryLength)
            result << entry;
        start = i + 1;
    }
    return result;
}

WindowsScanProfile WindowsScanProfile::decodeJson(const json::Object& o)
{
    return WindowsScanProfile{
        o.get<QString>(u"name"),
        o.get<QString>(u"lines"),
        o.get<QString>(u"selection"),
        o.get<bool>(u"cloudAware"),
    };
}

void WindowsScanProfile::encodeJson(json::Writer& w) const
{
    w.set(QStringLiteral("name"), name)
        .set(QStringLiteral("lines"), lines)
        .set(QStringLiteral("selection"), selection)
        .set(QStringLiteral("cloudAware"), cloudAware);
}

} // namespace ov
