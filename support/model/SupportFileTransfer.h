#pragma once

#include "platform/MountTable.h"

#include <QString>
#include <QUrl>

#include <QtGlobal>

#include <functional>
#include <optional>
#include <stop_token>

namespace ov {

// The one file-copy engine: one regular file or one folder tree from this
// computer into a folder of an SMB share mounted from a Windows PC, or into a
// local folder. The item is filled into a hidden staging folder inside the
// destination and only moved to its name once every file is written and its
// size checked; whatever way the copy ends, the staging folder goes.
//
// Everything blocks: run it off the GUI thread. Failures are OVError with the
// user's sentence, PlatformError with the system's reason, or Cancelled once
// `stop` was requested.
class SupportFileTransfer {
public:
    SupportFileTransfer() = delete;

    struct Receipt {
        QString name;      // the item's name, in the source and the destination
        qint64 files = 0;  // regular files written
        quint64 bytes = 0; // bytes written over all files

        bool operator==(const Receipt&) const = default;
    };

    static constexpr qsizetype chunkSize = 1048576;
    static constexpr qsizetype maximumHostBytes = 253;
    static inline const QString stagingPrefix = QStringLiteral(".orvane-upload-");

    // "smb://<host>" for a host name (trimmed), or none when it is not one.
    static std::optional<QUrl> shareURL(const QString& host);
    // The server named by the source of an SMB mount ("//[user@]server/share").
    static std::optional<QString> mountedHost(const QString& mountedFrom);

    // Copies into a folder of a share mounted from `host` (trimmed once and
    // used so everywhere). The mount is checked before anything is written and
    // again just before the final move.
    static Receipt upload(const QString& source, const QString& destination, const QString& host,
                          std::stop_token stop = {}, const MountTable& mounts = MountTable::system());

    // Copies into any folder. `validateDestination` runs just before the final
    // move; what it throws ends the copy unchanged.
    static Receipt copy(const QString& source, const QString& destination,
                        const std::function<void()>& validateDestination = {}, std::stop_token stop = {});
};

} // namespace ov
