#include "service/FleetInvitation.h"

#include "service/OVError.h"

#include <QRegularExpression>

namespace ov {

FleetInvitation FleetInvitation::decodeJson(const json::Object& o)
{
    return FleetInvitation{o.get<QString>(u"url")};
}

QUrl FleetInvitation::validatedURL(const QUrl& base) const
{
    const auto invalid = [] {
        return OVError::invalid(QStringLiteral("The management service returned an invalid invitation."));
    };
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        throw invalid();
    // A "?" with nothing after it is a query too.
    if (parsed.hasQuery() || !parsed.hasFragment())
        throw invalid();
    // Checked as written in the link, so a percent escape never passes.
    static const QRegularExpression fragment(
        QRegularExpression::anchoredPattern(QStringLiteral("invite=[A-Za-z0-9_-]{43}")));
    // QUrl decodes escapes of unreserved characters, so take the text after "#".
    const qsizetype hash = url.indexOf(u'#');
    if (hash < 0 || !fragment.match(QStringView(url).mid(hash + 1)).hasMatch())
        throw invalid();

    // Compared as written: QUrl lowers the case of the scheme and host and
    // decodes escapes, which would let such a link pass.
    QString expected = base.toString(QUrl::FullyEncoded);
    if (!expected.endsWith(u'/'))
        expected += u'/';
    expected += QStringLiteral("download");
    if (QStringView(url).left(hash) != expected)
        throw OVError::invalid(QStringLiteral("The invitation does not match the management service."));
    return parsed;
}

} // namespace ov
