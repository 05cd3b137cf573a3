#include "targets/Detection.h"

namespace ov {

namespace {

struct MethodTexts {
    const char16_t* raw;
    const char16_t* title;
    quint16 port; // 0: none
};

constexpr std::array<MethodTexts, 10> kMethods = {{
    {u"dns", u"DNS", 0},
    {u"ping", u"PING", 0},
    {u"ssh", u"SSH 22", 22},
    {u"sshAuth", u"SSH AUTH", 0},
    {u"winRMHTTP", u"WINRM 5985", 5985},
    {u"winRMHTTPS", u"WINRM 5986", 5986},
    {u"rpc", u"RPC 135", 135},
    {u"smb", u"SMB 445", 445},
    {u"management", u"MGMT", 0},
    {u"agent", u"AGENT", 0},
}};

constexpr std::array<const char16_t*, 5> kStates = {u"Untested", u"Testing", u"Pass", u"Fail", u"N/A"};

} // namespace

const std::array<DetectionMethod, 10>& DetectionMethod::allCases()
{
    static const std::array<DetectionMethod, 10> all = {
        dns, ping, ssh, sshAuth, winRMHTTP, winRMHTTPS, rpc, smb, management, agent,
    };
    return all;
}

std::optional<DetectionMethod> DetectionMethod::fromRawValue(QStringView raw)
{
    for (DetectionMethod method : allCases()) {
        if (raw == QStringView(kMethods[method.value()].raw))
            return method;
    }
    return std::nullopt;
}

QString DetectionMethod::rawValue() const { return QString::fromUtf16(kMethods[value_].raw); }
QString DetectionMethod::title() const { return QString::fromUtf16(kMethods[value_].title); }

std::optional<quint16> DetectionMethod::port() const
{
    if (const quint16 port = kMethods[value_].port)
        return port;
    return std::nullopt;
}

std::optional<DetectionState> DetectionState::fromRawValue(QStringView raw)
{
    for (size_t i = 0; i < kStates.size(); ++i) {
        if (raw == QStringView(kStates[i]))
            return DetectionState(Value(i));
    }
    return std::nullopt;
}

QString DetectionState::rawValue() const { return QString::fromUtf16(kStates[value_]); }

DetectionResult::DetectionResult(DetectionState state, QString detail, std::optional<QString> text)
    : state(state), detail(std::move(detail)), text(text ? std::move(*text) : state.rawValue())
{
}

std::optional<DetectionResult> TargetNetworkResults::operator[](DetectionMethod method) const
{
    const auto it = detections.constFind(method);
    if (it == detections.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace ov
