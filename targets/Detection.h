#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ov {

// The tests of a probe, in the row order of the detection panel.
class DetectionMethod {
public:
    enum Value : quint8 {
        dns,
        ping,
        ssh,
        sshAuth,
        winRMHTTP,
        winRMHTTPS,
        rpc,
        smb,
        management,
        agent,
    };

    constexpr DetectionMethod(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static const std::array<DetectionMethod, 10>& allCases();
    // Exact, case-sensitive match of the raw value.
    static std::optional<DetectionMethod> fromRawValue(QStringView raw);

    QString rawValue() const;
    QString title() const;
    // The well-known TCP port the method tests, when it tests one.
    std::optional<quint16> port() const;
    DetectionMethod id() const { return *this; }

private:
    Value value_;
};

inline size_t qHash(DetectionMethod method, size_t seed = 0) noexcept
{
    return ::qHash(uint(method.value()), seed);
}

// The state of one method; the raw value is also the word shown for it.
class DetectionState {
public:
    enum Value : quint8 { notTested, testing, pass, fail, notApplicable };

    constexpr DetectionState(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static std::optional<DetectionState> fromRawValue(QStringView raw);
    QString rawValue() const;

private:
    Value value_;
};

inline size_t qHash(DetectionState state, size_t seed = 0) noexcept
{
    return ::qHash(uint(state.value()), seed);
}

// The outcome of one method: `text` is the short status on the row, `detail`
// its explanation.
struct DetectionResult {
    // Without `text`, the row shows the state's word.
    DetectionResult(DetectionState state, QString detail, std::optional<QString> text = std::nullopt);

    DetectionState state;
    QString detail;
    QString text;
};

using Detections = QHash<DetectionMethod, DetectionResult>;

// What the network probe found.
struct TargetNetworkResults {
    QString resolvedHost;
    Detections detections;

    // The stored row, or nothing when the probe made none; the caller picks
    // the fallback.
    std::optional<DetectionResult> operator[](DetectionMethod method) const;
};

} // namespace ov

template <>
struct std::hash<ov::DetectionMethod> {
    size_t operator()(ov::DetectionMethod method) const noexcept { return std::hash<int>()(method.value()); }
};

template <>
struct std::hash<ov::DetectionState> {
    size_t operator()(ov::DetectionState state) const noexcept { return std::hash<int>()(state.value()); }
};
