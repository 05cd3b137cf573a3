/*
 * Decodes an enrollment reply and turns it into a file on disk. save() calls exportData() first,
 * so endpoint, lifetime and token have been checked before a folder is created; the bytes then
 * reach the destination by way of a staging folder.
 */
#include "service/MacAgentInvitation.h"

#include "service/ModuleValues.h"
#include "service/OVError.h"
#include "service/StagingFolder.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

namespace ov {

const QString MacAgentInvitation::filename = QStringLiteral("Orvane Enrollment.json");

MacAgentInvitation MacAgentInvitation::decodeJson(const json::Object& o)
{
    return MacAgentInvitation{o.get<QString>(u"token"), o.get<qint64>(u"expiresInSeconds")};
}

QByteArray MacAgentInvitation::exportData(const QString& endpoint, const QString& provider) const
{
    static const QRegularExpression tokenPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    // The text as written: a URL comparison would first lower the case of the
    // scheme and host and decode escapes.
    const bool valid = endpoint == hostedEndpoint().toString(QUrl::FullyEncoded) && expiresInSeconds >= 1 && expiresInSeconds <= 86'400
        && token.toUtf8().size() == 43 && tokenPattern.match(token).hasMatch();
    // Both lifetime bounds are inclusive: 1 and 86'400 pass, 0 and 86'401 throw.
    if (!valid)
        throw OVError::invalid(QStringLiteral("The service returned an invalid Mac enrollment invitation."));
    const QJsonObject file{
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("enrollment"), token},
        {QStringLiteral("supportCompany"), provider},
    };
    return json::write(file, true);
}

void MacAgentInvitation::save(const QString& destination, const QString& endpoint, const QString& provider) const
{
    const QByteArray content = exportData(endpoint, provider);
    // Staging in the destination's own directory keeps the final move from crossing file systems.
    // The object has to live until the move is done, because its destructor deletes the folder
    // with whatever is still inside, also when a later step throws.
    const StagingFolder staging(QFileInfo(destination).absolutePath());
    const QString staged = staging.writePrivateFile(filename, content);
    StagingFolder::moveIntoPlace(staged, destination);
}

} // namespace ov
