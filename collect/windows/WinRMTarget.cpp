#include "collect/windows/WinRMTarget.h"

#include "service/OVError.h"
#include "targets/ProbeTarget.h"

namespace ov {

namespace {

const QString scheme = QStringLiteral("https://");

} // namespace

WinRMTarget::WinRMTarget(const QString& host, quint16 port)
{
    const ProbeTarget parsed(host);
    const ProbeTarget::Remote* remote = parsed.remote();
    if (remote == nullptr || remote->ssh || port == 0)
        throw OVError::invalid(QStringLiteral("Enter the Windows PC hostname and its WinRM HTTPS port."));
    // The parser has trimmed the host and taken off any brackets.
    QString name = remote->host;
    if (name.contains(u':'))
        name = u'[' + name + u']';
    const QString text = scheme + name + u':' + QString::number(port) + QStringLiteral("/wsman");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw OVError::invalid(QStringLiteral("Invalid WinRM HTTPS endpoint."));
    endpoint_ = text;
}

QString WinRMTarget::host() const
{
    // "https://" host ":" port "/wsman": the host ends at the last colon.
    QString name = endpoint_.sliced(scheme.size(), endpoint_.lastIndexOf(u':') - scheme.size());
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    return name;
}

} // namespace ov
