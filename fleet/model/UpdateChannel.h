#pragma once

#include "fleet/model/OnlineUpdates.h"
#include "fleet/model/UpdateInstaller.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace ov {

// The stored settings the update channel reads and writes.
struct UpdateChannelSettings {
    std::function<qint64()> onlineUpdateSequence;
    std::function<void(qint64)> setOnlineUpdateSequence;
    std::function<QString()> updateFolderPath;
    std::function<void(const QString&)> setUpdateFolderPath;
};

// What the update section of the Settings page does: the online check, the
// private-folder check, the install of whichever candidate is held, the
// folder choice and the hand-picked installer. One operation at a time; it
// lives on the GUI thread and the verification runs on workers.
class UpdateChannel : public QObject {
    Q_OBJECT
public:
    // Shows a folder panel with `message` and calls back with the chosen
    // folder, or nullopt when the user cancelled.
    using FolderPanel = std::function<void(const QString& message, std::function<void(std::optional<QString>)>)>;

    UpdateChannel(QString installedVersion, UpdateChannelSettings settings, FolderPanel chooseFolder,
                  OnlineUpdates::Environment environment, QObject* parent = nullptr);

    const QString& installedVersion() const { return installedVersion_; }
    QString feedText() const;
    // The stored folder, empty when none is chosen.
    QString updateFolderPath() const;

    const std::optional<QString>& updateStatus() const { return updateStatus_; }
    bool verifyingUpdate() const { return verifyingUpdate_; }
    const std::optional<UpdateInstaller::Candidate>& latestUpdate() const { return latestUpdate_; }
    const std::optional<OnlineUpdates::Candidate>& latestOnlineUpdate() const { return latestOnlineUpdate_; }
    bool canInstall() const { return !verifyingUpdate_ && (latestUpdate_ || latestOnlineUpdate_); }

    // The five buttons.
    void checkForUpdates();
    void checkPrivateFolder();
    void installLatestUpdate();
    void chooseFolder();
    void openSignedInstaller();

    // Runs one operation under the busy flag; the operation calls `finish`
    // once, with nothing or its failure. A start while one runs is ignored.
    using Finish = std::function<void(std::exception_ptr)>;
    void runUpdateTask(std::function<void(Finish)> operation);

    // Asks for the private folder; `answer` is told whether one was chosen.
    void chooseUpdateFolder(std::function<void(bool)> answer);

    // The stored settings changed elsewhere (another window): redraw.
    void settingsChanged() { emit changed(); }

signals:
    void changed();

private:
    void setReadyStatus(const std::optional<QString>& version, const QString& none);
    qint64 sequenceFloor() const;

    QString installedVersion_;
    UpdateChannelSettings settings_;
    FolderPanel chooseFolder_;
    OnlineUpdates::Environment environment_;

    std::optional<QString> updateStatus_;
    bool verifyingUpdate_ = false;
    std::optional<UpdateInstaller::Candidate> latestUpdate_;
    std::optional<OnlineUpdates::Candidate> latestOnlineUpdate_;
};

} // namespace ov
