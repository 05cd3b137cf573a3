/*
 * Maps each diagnostic page to its fixed texts and back from its raw name. The enum value is the
 * index into one constant table, which the text accessors read through texts(). fromRawValue()
 * searches the same table in allCases() order, and the JSON decoder builds on it, so the raw names
 * are also the stored form of a page. A new page needs an enum value, a table row and an
 * allCases() entry, all in the same place in the order.
 */
#include "diagnostics/model/DiagnosticPage.h"

namespace ov {

namespace {

struct PageTexts {
    const char16_t* raw;
    const char16_t* title;
    const char16_t* windowsTitle;
    const char16_t* windowsSection;
    const char16_t* icon;
    const char16_t* action; // nullptr: "Run " + title + " Scan"
};

// Rows must stand in the order of DiagnosticPage::Value: logs has the value 5 and so reads the
// sixth row. Changing a raw name makes JSON written with the old one fail to decode, whereas the
// titles are only shown.
constexpr std::array<PageTexts, 12> kPages = {{
    {u"dashboard", u"Dashboard", u"Dashboard", u"Probe", u"gauge.with.dots.needle.50percent", u"Probe"},
    {u"storage", u"Storage", u"Storage", u"Storage", u"internaldrive", nullptr},
    {u"network", u"Network", u"Network", u"Network", u"network", nullptr},
    {u"identity", u"Identity & Directory", u"Identity / AD", u"Identity", u"person.badge.key", nullptr},
    {u"certificates", u"Mac & User Info", u"PC & User Info", u"Certificates", u"person.text.rectangle", nullptr},
    {u"logs", u"Event Logs", u"Event Logs", u"EventLogs", u"list.bullet.rectangle", u"Analyse Event Logs"},
    {u"hardware", u"Hardware & Extensions", u"Hardware & Drivers", u"Hardware", u"cpu", nullptr},
    {u"software", u"Software", u"Software", u"Software", u"app.badge", u"Scan Installed Software"},
    {u"resources", u"Network Resources", u"Network Resources", u"NetworkResources", u"printer", u"Scan Network Resources"},
    {u"profiles", u"Local User Profiles", u"Local User Profiles", u"Profiles", u"person.2", u"Scan Local Profiles"},
    {u"performance", u"Performance", u"Performance", u"Performance", u"chart.xyaxis.line", nullptr},
    {u"health", u"System Health", u"System Health", u"WindowsHealth", u"heart.text.square", nullptr},
}};

const PageTexts& texts(DiagnosticPage page)
{
    // There is no bounds check, so the value must be one of the declared enumerators.
    return kPages[page.value()];
}

} // namespace

const std::array<DiagnosticPage, 12>& DiagnosticPage::allCases()
{
    static const std::array<DiagnosticPage, 12> all = {
        dashboard, storage, network,  identity, certificates, logs,
        hardware,  software, resources, profiles, performance, health,
    };
    return all;
}

std::optional<DiagnosticPage> DiagnosticPage::fromRawValue(QStringView raw)
{
    for (DiagnosticPage page : allCases()) {
        if (raw == QStringView(texts(page).raw))
            return page;
    }
    return std::nullopt;
}

QString DiagnosticPage::rawValue() const { return QString::fromUtf16(texts(*this).raw); }
QString DiagnosticPage::title() const { return QString::fromUtf16(texts(*this).title); }
QString DiagnosticPage::title(bool windows) const
{
    return QString::fromUtf16(windows ? texts(*this).windowsTitle : texts(*this).title);
}
QString DiagnosticPage::windowsSection() const { return QString::fromUtf16(texts(*this).windowsSection); }
QString DiagnosticPage::icon() const { return QString::fromUtf16(texts(*this).icon); }

QString DiagnosticPage::action(bool windows) const
{
    // A fixed caption is the same for both kinds of target; otherwise it follows the title.
    // certificates gives "Run PC & User Info Scan" for Windows and "Run Mac & User Info Scan" for
    // a Mac, while logs gives "Analyse Event Logs" for both.
    if (const char16_t* fixed = texts(*this).action)
        return QString::fromUtf16(fixed);
    return QStringLiteral("Run ") + title(windows) + QStringLiteral(" Scan");
}

DiagnosticPage json::Codec<DiagnosticPage>::decode(const QJsonValue& v, const QString& path)
{
    // A value of the wrong JSON type and a string that names no page are reported as different
    // failures, both with the path of the value.
    if (!v.isString())
        failType(path);
    if (auto page = DiagnosticPage::fromRawValue(v.toString()))
        return *page;
    throw DecodingError(DecodingError::Kind::dataCorrupted, path,
                        QStringLiteral("Cannot initialize DiagnosticPage from invalid String value %1").arg(v.toString()));
}

} // namespace ov
