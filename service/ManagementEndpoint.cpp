#include "service/ManagementEndpoint.h"

#include "service/OVError.h"

namespace ov {

QUrl endpoint(const QString& text)
{
    const auto invalid = [] { return OVError::invalid(QStringLiteral("Invalid management URL.")); };
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw invalid();
    if (url.host().isEmpty())
        throw invalid();
    // An "@" alone, a "?" alone or a "#" alone count as present.
    if (url.authority(QUrl::FullyEncoded).contains(u'@') || url.hasQuery() || url.hasFragment())
        throw invalid();
    const QString path = url.path(QUrl::FullyEncoded);
    // QUrl reads an escaped unreserved character as the character itself
    // ("%41" becomes "A"), so the path is also looked at as written. With no
    // query and no fragment it runs from the first "/" after the authority.
    const qsizetype pathStart = text.indexOf(u'/', text.indexOf(QStringLiteral("//")) + 2);
    const bool escapedAsWritten = pathStart >= 0 && text.indexOf(u'%', pathStart) >= 0;
    if (path.contains(u'%') || escapedAsWritten || path.contains(u'\\'))
        throw invalid();
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"." || segment == u"..")
            throw invalid();
    }
    // QUrl folds the scheme to lower case; the text itself must say "https".
    if (url.scheme() != u"https" || !text.startsWith(u"https:"))
        throw OVError::invalid(QStringLiteral("An HTTPS management URL is required."));
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    url.setPath(path.left(end), QUrl::StrictMode);
    if (!url.isValid())
        throw invalid();
    return url;
}

} // namespace ov
