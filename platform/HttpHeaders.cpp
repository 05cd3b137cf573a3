/*
 * Works by linear walks over one ordered list, which is how repeated names keep their order.
 */
#include "platform/HttpHeaders.h"

namespace ov {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The old fields go first, so the new one stands at the end of the list and not where the old one
// was. For a name not yet present this equals append().
void HttpHeaders::set(const QByteArray& name, QByteArray value)
{
    remove(name);
    append(name, std::move(value));
}

void HttpHeaders::remove(const QByteArray& name)
{
    fields_.removeIf([&](const Field& f) { return sameName(f.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const
{
    for (const Field& f : fields_)
        if (sameName(f.first, name))
            return f.second;
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const Field& f : fields_)
        if (sameName(f.first, name))
            out.append(f.second);
    return out;
}

} // namespace ov
