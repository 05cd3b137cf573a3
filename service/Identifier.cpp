#include "service/Identifier.h"

namespace ov {

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

std::optional<Identifier> Identifier::parse(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    bool upper = false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
        upper = upper || (text[i] >= u'A' && text[i] <= u'F');
    }
    QString raw = text.toString();
    if (upper) {
        // In place: the copy above is the only one.
        for (QChar& c : raw) {
            if (c >= u'A' && c <= u'F')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return Identifier(std::move(raw));
}

Identifier Identifier::fromUuid(const QUuid& uuid)
{
    return Identifier(uuid.toString(QUuid::WithoutBraces).toLower());
}

Identifier Identifier::random()
{
    return fromUuid(QUuid::createUuid());
}

Identifier json::Codec<Identifier>::decode(const QJsonValue& v, const QString& path)
{
    if (!v.isString())
        failType(path);
    if (auto id = Identifier::parse(v.toString()))
        return std::move(*id);
    throw DecodingError(DecodingError::Kind::dataCorrupted, path, QStringLiteral("Expected a UUID."));
}

} // namespace ov
