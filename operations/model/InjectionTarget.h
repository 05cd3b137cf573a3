#pragma once

#include "platform/MountTable.h"
#include "support/model/SupportFileTransfer.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace ov {

// Where an injection transfer goes: a folder of an SMB share mounted from a
// remote host, or a local folder of this computer.
class InjectionTarget {
public:
    enum class Kind { share, local };

    static InjectionTarget share(QString host) { return InjectionTarget(Kind::share, std::move(host)); }
    static InjectionTarget local() { return InjectionTarget(Kind::local, QString()); }

    Kind kind() const { return kind_; }
    // The host of a share target, as the main window parsed it; empty for local.
    const QString& host() const { return host_; }

    // Exact: share hosts compare case-sensitively, untrimmed.
    bool operator==(const InjectionTarget&) const = default;

    // "smb://<host>" for a share target; none for local.
    std::optional<QUrl> shareURL() const;

    // Copies `source` into `destination` by the target's route: the share
    // upload, or a copy that checks before and at its end that the folder
    // lies on a local volume. Blocks; throws as the copy does.
    SupportFileTransfer::Receipt transfer(const QString& source, const QString& destination, std::stop_token stop = {},
                                          const MountTable& mounts = MountTable::system()) const;

private:
    InjectionTarget(Kind kind, QString host) : kind_(kind), host_(std::move(host)) {}
    Kind kind_;
    QString host_;
};

inline size_t qHash(const InjectionTarget& target, size_t seed = 0)
{
    return qHashMulti(seed, int(target.kind()), target.host());
}

// Throws "Choose a local folder for This Mac." unless the folder lies on a
// local volume (not one reached over the network, nor one of unknown kind);
// a folder that cannot be opened throws the system's reason.
void checkLocalVolume(const QString& folder, const MountTable& mounts = MountTable::system());

// A transfer request the user confirmed or is about to confirm.
struct InjectionTransfer {
    InjectionTarget target = InjectionTarget::local();
    QString targetLabel; // used in every log line of the transfer
    QString source;
    QString destination;
    bool isScript = false;

    bool operator==(const InjectionTransfer&) const = default;
};

// The picks of one form of the page.
struct InjectionDraft {
    std::optional<QString> source;
    std::optional<QString> destination;

    bool operator==(const InjectionDraft&) const = default;
};

} // namespace ov
