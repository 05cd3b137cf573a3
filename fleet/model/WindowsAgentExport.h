#pragma once

#include "platform/HttpsClient.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <stop_token>

namespace ov::WindowsAgentExport {

// Fetches the agent installer the service builds for one hosted invitation,
// checks that it is the right kind of file (and, for Windows, bound to this
// invitation and service), and places it at the chosen file, private (0600)
// from the moment it is there. The file itself is never altered or read
// whole. Calls block; run them off the GUI thread.

// Proposed and staged names.
inline const QString filename = QStringLiteral("Orvane-Agent-Setup.exe");
inline const QString macFilename = QStringLiteral("Orvane-macOS-Agent.zip");

inline constexpr qint64 maximumSize = 157286400;
inline constexpr qint64 maximumConfigurationLength = 32768;

// How the download reaches the service. Production uses the defaults; tests
// trust their CA and may shorten the limits.
struct Environment {
    HttpsConfiguration https;
    // Longest wait for more data, and for the whole transfer.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(45);
    std::chrono::milliseconds totalTimeout = std::chrono::seconds(180);
    // Where the download is kept until it is placed; empty: the user's temporary folder.
    QString temporaryDirectory;
};

// The token of an invitation link ("#invite=<43 base64url characters>"),
// once the endpoint is shown to be https; else "Invalid agent invitation.".
QString invitationToken(const QUrl& invitation, const QUrl& endpoint);

// The Windows installer and the macOS agent ZIP for the invitation, verified
// and placed at `destination` (a file path). OVError for the checks, the
// transport's and the file system's errors unchanged, Cancelled when `stop`
// is requested before placement. After a failure the destination is as it
// was and nothing of the download or the staging is left behind.
void save(const QUrl& invitation, const QUrl& endpoint, const QString& destination, std::stop_token stop,
          const Environment& environment = {});
void saveMac(const QUrl& invitation, const QUrl& endpoint, const QString& destination, std::stop_token stop,
             const Environment& environment = {});

// Checks a Windows installer file: its size, "MZ", the trailer with its
// marker, and the enrollment configuration against the token and endpoint.
void validate(const QString& file, const QString& token, const QUrl& endpoint);

} // namespace ov::WindowsAgentExport
