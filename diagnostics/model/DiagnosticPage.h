#pragma once

#include "service/Json.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ov {

// The twelve fixed diagnostic sections, in declaration (and scan) order.
class DiagnosticPage {
public:
    enum Value : quint8 {
        dashboard,
        storage,
        network,
        identity,
        certificates,
        logs,
        hardware,
        software,
        resources,
        profiles,
        performance,
        health,
    };

    constexpr DiagnosticPage(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static const std::array<DiagnosticPage, 12>& allCases();
    // Exact, case-sensitive match of the raw name; no trimming.
    static std::optional<DiagnosticPage> fromRawValue(QStringView raw);

    QString rawValue() const;
    // The Mac title, used wherever no target kind applies.
    QString title() const;
    QString title(bool windows) const;
    QString windowsSection() const;
    // System symbol name of the page's icon.
    QString icon() const;
    // Caption of the page's scan button.
    QString action(bool windows) const;

private:
    Value value_;
};

inline size_t qHash(DiagnosticPage page, size_t seed = 0) noexcept
{
    return qHash(page.rawValue(), seed);
}

namespace json {
template <>
struct Codec<DiagnosticPage> {
    static DiagnosticPage decode(const QJsonValue& v, const QString& path);
    static QJsonValue encode(DiagnosticPage page) { return page.rawValue(); }
};
} // namespace json

} // namespace ov

template <>
struct std::hash<ov::DiagnosticPage> {
    size_t operator()(ov::DiagnosticPage page) const noexcept { return std::hash<int>()(page.value()); }
};
