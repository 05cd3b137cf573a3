/*
 * Recognizes a computer maker by its reported name and gives the web pages for its warranty and
 * its drivers. fromManufacturer tries the makers in turn, and the two page methods switch over the
 * resulting value. A new maker therefore needs an entry in the case list, a name test and an
 * address in both switches.
 */
#include "diagnostics/model/WarrantyVendor.h"

#include <QStringList>

namespace ov {

const std::array<WarrantyVendor, 6>& WarrantyVendor::allCases()
{
    static const std::array<WarrantyVendor, 6> cases{dell, hp, apple, dynabook, ibm, lenovo};
    return cases;
}

std::optional<WarrantyVendor> WarrantyVendor::fromManufacturer(const QString& manufacturer)
{
    // Lowered once here, so the words and prefixes below must be lower case.
    const QString name = manufacturer.trimmed().toLower();
    // The word must be the whole name, a prefix only its beginning. An empty word means there is
    // no whole-name test.
    const auto isOrStarts = [&](const QString& word, const QStringList& prefixes) {
        if (!word.isEmpty() && name == word)
            return true;
        for (const QString& prefix : prefixes) {
            if (name.startsWith(prefix))
                return true;
        }
        return false;
    };
    // The space in the prefix marks the end of the word: "Dell Inc." matches, a longer word that
    // merely begins with "dell" does not.
    if (isOrStarts(QStringLiteral("dell"), {QStringLiteral("dell ")}))
        return dell;
    // The short form needs the space, so "HPE" is not taken for it; the long forms are distinctive
    // enough to go without.
    if (isOrStarts(QStringLiteral("hp"),
                   {QStringLiteral("hp "), QStringLiteral("hewlett-packard"), QStringLiteral("hewlett packard")}))
        return hp;
    if (isOrStarts(QStringLiteral("apple"), {QStringLiteral("apple ")}))
        return apple;
    // Both names lead to the same support pages. A prefix without a space also matches the bare
    // name, so no word is given.
    if (isOrStarts({}, {QStringLiteral("toshiba"), QStringLiteral("dynabook")}))
        return dynabook;
    if (isOrStarts(QStringLiteral("ibm"), {QStringLiteral("ibm "), QStringLiteral("international business machines")}))
        return ibm;
    if (isOrStarts({}, {QStringLiteral("lenovo")}))
        return lenovo;
    // Reached by an empty or unknown name; the caller must handle the missing vendor.
    return std::nullopt;
}

QUrl WarrantyVendor::url() const
{
    switch (value_) {
    case dell:
        return QUrl(QStringLiteral("https://www.dell.com/support/home/en-us?app=warranty"));
    case hp:
        return QUrl(QStringLiteral("https://support.hp.com/us-en/check-warranty"));
    case apple:
        return QUrl(QStringLiteral("https://checkcoverage.apple.com/"));
    case dynabook:
        return QUrl(QStringLiteral("https://support.dynabook.com/warranty"));
    case ibm:
        return QUrl(QStringLiteral("https://www.ibm.com/support/pages/warranty-lookup"));
    case lenovo:
        return QUrl(QStringLiteral("https://pcsupport.lenovo.com/us/en/warrantylookup"));
    }
    // Reached only by a value outside the cases and gives an empty URL. Without a default label,
    // compilers can warn when a case is missing.
    return {};
}

QUrl WarrantyVendor::updatesURL() const
{
    switch (value_) {
    case dell:
        return QUrl(QStringLiteral("https://www.dell.com/support/home/en-us?app=drivers"));
    case hp:
        return QUrl(QStringLiteral("https://support.hp.com/us-en/drivers"));
    case apple:
        return QUrl(QStringLiteral("https://support.apple.com/downloads"));
    case dynabook:
        return QUrl(QStringLiteral("https://support.dynabook.com/drivers"));
    case ibm:
        return QUrl(QStringLiteral("https://www.ibm.com/support/fixcentral/"));
    case lenovo:
        return QUrl(QStringLiteral("https://pcsupport.lenovo.com/us/en/products"));
    }
    return {};
}

} // namespace ov
