#include "service/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace ov::json {

DecodingError::DecodingError(Kind kind, QString codingPath, QString debugDescription)
    : kind_(kind), codingPath_(std::move(codingPath)), debugDescription_(std::move(debugDescription))
{
}

QString DecodingError::description() const
{
    const QString where = codingPath_.isEmpty() ? QStringLiteral("it") : u'“' + codingPath_ + u'”';
    switch (kind_) {
    case Kind::syntax:
        return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
    case Kind::keyNotFound:
        return QStringLiteral("The data couldn’t be read because %1 is missing.").arg(where);
    case Kind::valueNotFound:
        return QStringLiteral("The data couldn’t be read because %1 is null.").arg(where);
    case Kind::typeMismatch:
        return QStringLiteral("The data couldn’t be read because %1 isn’t in the correct format.").arg(where);
    case Kind::dataCorrupted:
        return QStringLiteral("The data couldn’t be read because %1 isn’t in the correct format: %2")
            .arg(where, debugDescription_);
    }
    return {};
}

void DecodingError::prependPath(const QString& parent, QStringView key)
{
    QString front = key.isEmpty() ? parent : childPath(parent, key);
    if (codingPath_.isEmpty())
        codingPath_ = front;
    else if (!front.isEmpty())
        codingPath_ = codingPath_.startsWith(u'[') ? front + codingPath_ : front + u'.' + codingPath_;
}

void DecodingError::prependIndex(const QString& parent, qsizetype index)
{
    const QString front = indexPath(parent, index);
    codingPath_ = codingPath_.isEmpty() || codingPath_.startsWith(u'[') ? front + codingPath_
                                                                      : front + u'.' + codingPath_;
}

QString childPath(const QString& path, QStringView key)
{
    if (path.isEmpty())
        return key.toString();
    return path + u'.' + key.toString();
}

QString indexPath(const QString& path, qsizetype index)
{
    return path + u'[' + QString::number(index) + u']';
}

void failType(const QString& path)
{
    throw DecodingError(DecodingError::Kind::typeMismatch, path);
}

Object::Object(const QJsonValue& value, QString path) : path_(std::move(path))
{
    if (!value.isObject())
        failType(path_);
    object_ = value.toObject();
    members_.reserve(size_t(object_.size()));
    for (auto it = object_.constBegin(); it != object_.constEnd(); ++it)
        members_.emplace_back(it.key(), it.value());
}

const QJsonValue* Object::find(QStringView key) const
{
    const size_t count = members_.size();
    for (size_t step = 0; step < count; ++step) {
        size_t at = next_ + step;
        if (at >= count)
            at -= count;
        if (members_[at].first == key) {
            next_ = at + 1 == count ? 0 : at + 1;
            return &members_[at].second;
        }
    }
    return nullptr;
}

void Object::fail(QStringView key, const QString& debugDescription) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted,
                        key.isEmpty() ? path_ : childPath(path_, key), debugDescription);
}

std::optional<qint64> integerValue(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Integers written without a fraction are held exactly; others are doubles.
    constexpr qint64 sentinelA = 0, sentinelB = 1;
    const qint64 a = v.toInteger(sentinelA);
    const qint64 b = v.toInteger(sentinelB);
    if (a == b)
        return a;
    return std::nullopt;
}

std::optional<quint64> unsignedValue(const QJsonValue& v)
{
    if (const auto i = integerValue(v))
        return *i < 0 ? std::nullopt : std::optional<quint64>(quint64(*i));
    const double d = v.toDouble();
    // Beyond qint64 only a whole double below 2^64 fits.
    if (std::isfinite(d) && d >= 9223372036854775808.0 && d < 18446744073709551616.0 && std::trunc(d) == d)
        return quint64(d);
    return std::nullopt;
}

QJsonValue parse(const QByteArray& text)
{
    // Wrapping in an array lets the document parser take any top-level value;
    // exactly one element must come back, so "1,2" stays invalid.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw DecodingError(DecodingError::Kind::syntax, {}, error.errorString());
    return doc.array().at(0);
}

QByteArray write(const QJsonValue& value, bool pretty)
{
    const auto format = pretty ? QJsonDocument::Indented : QJsonDocument::Compact;
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    QByteArray inner = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inner.mid(1, inner.size() - 2);
}

} // namespace ov::json
