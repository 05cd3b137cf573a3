#pragma once

// The one strict JSON decoder of the console. Every record read from the
// management service, a snapshot file or a setting goes through it:
// - a required key that is missing or null fails the whole record;
// - a value of the wrong JSON type fails it (1.5 or true for an integer, true
//   for a number, a number for a text);
// - unknown keys are ignored;
// - encoding omits absent optional fields and never writes null.
//
// A record type opts in with either or both of
//     static T decodeJson(const ov::json::Object&);
//     void encodeJson(ov::json::Writer&) const;
// or with a specialisation of ov::json::Codec<T>.

#include "platform/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace ov::json {

class DecodingError : public Error {
public:
    enum class Kind { syntax, keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, QString codingPath, QString debugDescription = {});

    // Puts `parent` and `key` in front of the current place (key may be empty).
    void prependPath(const QString& parent, QStringView key);
    void prependIndex(const QString& parent, qsizetype index);

    Kind kind() const { return kind_; }
    // Where in the document the failure is, e.g. "devices[2].telemetry.cpu".
    const QString& codingPath() const { return codingPath_; }
    const QString& debugDescription() const { return debugDescription_; }
    QString description() const override;

private:
    Kind kind_;
    QString codingPath_;
    QString debugDescription_;
};

template <class T, class Enable = void>
struct Codec;

class Object;
class Writer;

template <class T>
concept DecodableRecord = requires(const Object& o) {
    { T::decodeJson(o) } -> std::same_as<T>;
};

template <class T>
concept EncodableRecord = requires(const T& t, Writer& w) { t.encodeJson(w); };

QString childPath(const QString& path, QStringView key);
QString indexPath(const QString& path, qsizetype index);
[[noreturn]] void failType(const QString& path);

template <class T>
T decode(const QJsonValue& value, const QString& path = {})
{
    return Codec<T>::decode(value, path);
}

template <class T>
QJsonValue encode(const T& value)
{
    return Codec<T>::encode(value);
}

// A JSON object being decoded, with its place in the document for error texts.
class Object {
public:
    Object(const QJsonValue& value, QString path);

    template <class T>
    T get(QStringView key) const
    {
        const QJsonValue* v = find(key);
        if (!v)
            throw DecodingError(DecodingError::Kind::keyNotFound, childPath(path_, key));
        if (v->isNull())
            throw DecodingError(DecodingError::Kind::valueNotFound, childPath(path_, key));
        return decodeChild<T>(*v, key);
    }

    // Missing or null gives nullopt; a present value of the wrong type fails.
    template <class T>
    std::optional<T> optional(QStringView key) const
    {
        const QJsonValue* v = find(key);
        if (!v || v->isNull())
            return std::nullopt;
        return decodeChild<T>(*v, key);
    }

    bool contains(QStringView key) const { return find(key) != nullptr; }
    const QJsonObject& raw() const { return object_; }
    const QString& path() const { return path_; }
    // A data-corrupted failure at `key` (or at this object when `key` is empty).
    [[noreturn]] void fail(QStringView key, const QString& debugDescription) const;

private:
    // Children decode with an empty path; the place is added only when a
    // failure passes through, so large documents build no path texts.
    template <class T>
    T decodeChild(const QJsonValue& v, QStringView key) const
    {
        try {
            return Codec<T>::decode(v, QString());
        } catch (DecodingError& e) {
            e.prependPath(path_, key);
            throw;
        }
    }

    // The members, read once when the object is made; a record asks for
    // its fields mostly in the order they stand, so the search starts after
    // the last one found.
    const QJsonValue* find(QStringView key) const;

    QJsonObject object_;
    std::vector<std::pair<QString, QJsonValue>> members_;
    mutable size_t next_ = 0;
    QString path_;
};

// Builds the JSON object of a record.
class Writer {
public:
    template <class T>
    Writer& set(const QString& key, const T& value)
    {
        object_.insert(key, Codec<T>::encode(value));
        return *this;
    }

    template <class T>
    Writer& set(const QString& key, const std::optional<T>& value)
    {
        if (value)
            object_.insert(key, Codec<T>::encode(*value));
        return *this;
    }

    const QJsonObject& object() const { return object_; }

private:
    QJsonObject object_;
};

// Parses JSON text of any top-level kind (object, array, string, number,
// true, false, null). Throws DecodingError::Kind::syntax on invalid text,
// including no bytes at all.
QJsonValue parse(const QByteArray& text);

// Parses and decodes in one step.
template <class T>
T decodeBytes(const QByteArray& text)
{
    return decode<T>(parse(text));
}

// Writes a value as JSON text. Object keys come out sorted.
QByteArray write(const QJsonValue& value, bool pretty = false);

// --- codecs of the basic types ---------------------------------------------

template <>
struct Codec<QString> {
    static QString decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isString())
            failType(path);
        return v.toString();
    }
    static QJsonValue encode(const QString& s) { return s; }
};

template <>
struct Codec<bool> {
    static bool decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isBool())
            failType(path);
        return v.toBool();
    }
    static QJsonValue encode(bool b) { return b; }
};

template <>
struct Codec<double> {
    static double decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isDouble())
            failType(path);
        return v.toDouble();
    }
    static QJsonValue encode(double d) { return d; }
};

// Integral JSON numbers within the range of T; 1.0 counts as 1, 1.5 does not.
std::optional<qint64> integerValue(const QJsonValue& v);
std::optional<quint64> unsignedValue(const QJsonValue& v);

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isDouble())
            failType(path);
        if constexpr (std::is_unsigned_v<T>) {
            const auto u = unsignedValue(v);
            if (!u || *u > std::numeric_limits<T>::max())
                failType(path);
            return static_cast<T>(*u);
        } else {
            const auto i = integerValue(v);
            if (!i || *i < std::numeric_limits<T>::min() || *i > std::numeric_limits<T>::max())
                failType(path);
            return static_cast<T>(*i);
        }
    }
    static QJsonValue encode(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64))
            return value > quint64(std::numeric_limits<qint64>::max()) ? QJsonValue(double(value))
                                                                       : QJsonValue(qint64(value));
        else
            return QJsonValue(qint64(value));
    }
};

template <>
struct Codec<QJsonValue> {
    static QJsonValue decode(const QJsonValue& v, const QString&) { return v; }
    static QJsonValue encode(const QJsonValue& v) { return v; }
};

template <>
struct Codec<QJsonObject> {
    static QJsonObject decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isObject())
            failType(path);
        return v.toObject();
    }
    static QJsonValue encode(const QJsonObject& o) { return o; }
};

template <>
struct Codec<QJsonArray> {
    static QJsonArray decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isArray())
            failType(path);
        return v.toArray();
    }
    static QJsonValue encode(const QJsonArray& a) { return a; }
};

template <class T>
struct Codec<std::optional<T>> {
    static std::optional<T> decode(const QJsonValue& v, const QString& path)
    {
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return Codec<T>::decode(v, path);
    }
    static QJsonValue encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : QJsonValue(); }
};

template <class List>
struct ListCodec {
    using T = typename List::value_type;
    static List decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isArray())
            failType(path);
        const QJsonArray array = v.toArray();
        List out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (element.isNull() && !std::is_same_v<T, QJsonValue>)
                throw DecodingError(DecodingError::Kind::valueNotFound, indexPath(path, i));
            try {
                out.push_back(Codec<T>::decode(element, QString()));
            } catch (DecodingError& e) {
                e.prependIndex(path, i);
                throw;
            }
        }
        return out;
    }
    static QJsonValue encode(const List& list)
    {
        QJsonArray array;
        for (const auto& element : list)
            array.append(Codec<T>::encode(element));
        return array;
    }
};

template <class T>
struct Codec<QList<T>> : ListCodec<QList<T>> {};
template <class T>
struct Codec<std::vector<T>> : ListCodec<std::vector<T>> {};

template <class T>
struct Codec<QMap<QString, T>> {
    static QMap<QString, T> decode(const QJsonValue& v, const QString& path)
    {
        if (!v.isObject())
            failType(path);
        const QJsonObject object = v.toObject();
        QMap<QString, T> out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            try {
                out.insert(it.key(), Codec<T>::decode(it.value(), QString()));
            } catch (DecodingError& e) {
                e.prependPath(path, it.key());
                throw;
            }
        }
        return out;
    }
    static QJsonValue encode(const QMap<QString, T>& map)
    {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), Codec<T>::encode(it.value()));
        return object;
    }
};

// Records that bring their own decodeJson / encodeJson.
template <class T>
struct Codec<T, std::enable_if_t<DecodableRecord<T> || EncodableRecord<T>>> {
    static T decode(const QJsonValue& v, const QString& path)
        requires DecodableRecord<T>
    {
        return T::decodeJson(Object(v, path));
    }
    static QJsonValue encode(const T& value)
        requires EncodableRecord<T>
    {
        Writer writer;
        value.encodeJson(writer);
        return writer.object();
    }
};

} // namespace ov::json
