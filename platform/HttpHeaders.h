#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace ov {

// The header fields of one HTTP message, in the order they were sent or
// received. Names compare without regard to case; a name may occur more than
// once (WWW-Authenticate does, once per offered scheme).
class HttpHeaders {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

    void append(QByteArray name, QByteArray value) { fields_.append({std::move(name), std::move(value)}); }
    // Replaces every field of that name by one.
    void set(const QByteArray& name, QByteArray value);
    void remove(const QByteArray& name);

    bool contains(const QByteArray& name) const;
    // The first value of that name.
    std::optional<QByteArray> value(const QByteArray& name) const;
    // Every value of that name, in order.
    QList<QByteArray> values(const QByteArray& name) const;

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }
    qsizetype size() const { return fields_.size(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Field> fields_;
};

} // namespace ov
