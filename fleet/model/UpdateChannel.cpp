/*
 * Turns button presses into guarded operations and keeps their outcome for display. The button
 * actions go through runUpdateTask(), which sets the busy flag, hands the operation a Finish
 * callback and clears the flag when that is called. A check empties both candidate slots and then
 * fills at most its own, and installLatestUpdate() goes by the slot that is set. An operation must
 * call Finish on every path, or the channel stays busy and ignores later starts.
 */
#include "fleet/model/UpdateChannel.h"

#include "platform/Error.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace ov {

UpdateChannel::UpdateChannel(QString installedVersion, UpdateChannelSettings settings, FolderPanel chooseFolder,
                             OnlineUpdates::Environment environment, QObject* parent)
    : QObject(parent),
      installedVersion_(std::move(installedVersion)),
      settings_(std::move(settings)),
      chooseFolder_(std::move(chooseFolder)),
      environment_(std::move(environment))
{
}

QString UpdateChannel::feedText() const
{
    return environment_.feed.toString(QUrl::FullyEncoded);
}

QString UpdateChannel::updateFolderPath() const
{
    return settings_.updateFolderPath ? settings_.updateFolderPath() : QString();
}

qint64 UpdateChannel::sequenceFloor() const
{
    // Without a getter the floor is 0, which refuses nothing, since verifiedRelease() already
    // demands a sequence above 0.
    return settings_.onlineUpdateSequence ? settings_.onlineUpdateSequence() : 0;
}

void UpdateChannel::runUpdateTask(std::function<void(Finish)> operation)
{
    if (verifyingUpdate_)
        return;
    verifyingUpdate_ = true;
    updateStatus_.reset();
    emit changed();
    QPointer<UpdateChannel> self(this);
    // Shared by all copies of the callback, because operations hand it out both as the failure
    // handler and inside the success handler. A second call must not clear the busy flag of a
    // later operation.
    auto finished = std::make_shared<bool>(false);
    operation([self, finished](std::exception_ptr error) {
        if (!self || *finished)
            return;
        *finished = true;
        // A cancelled operation leaves the status empty, but still clears the busy flag below.
        if (error && !isCancellation(error)) {
            try {
                std::rethrow_exception(error);
            } catch (const Error& e) {
                self->updateStatus_ = e.description();
            } catch (const std::exception& e) {
                self->updateStatus_ = QString::fromLocal8Bit(e.what());
            }
        }
        self->verifyingUpdate_ = false;
        emit self->changed();
    });
}

void UpdateChannel::setReadyStatus(const std::optional<QString>& version, const QString& none)
{
    // Must run inside an operation, because runUpdateTask() clears the status at the start.
    // Version 1.4.0 gives “Version 1.4.0 is ready to install.”
    updateStatus_ = version ? QStringLiteral("Version ") + *version + QStringLiteral(" is ready to install.") : none;
}

void UpdateChannel::checkForUpdates()
{
    runUpdateTask([this](Finish finish) {
        // Both slots are emptied before the work starts, so a check that fails leaves no earlier
        // candidate to install.
        latestOnlineUpdate_.reset();
        latestUpdate_.reset();
        emit changed();
        OnlineUpdates::check(
            this, installedVersion_, sequenceFloor(), environment_,
            [this, finish](std::optional<OnlineUpdates::Candidate> candidate) {
                latestOnlineUpdate_ = candidate;
                setReadyStatus(candidate ? std::optional(candidate->version) : std::nullopt,
                               QStringLiteral("The signed online feed has no newer macOS release."));
                finish(nullptr);
            },
            finish);
    });
}

void UpdateChannel::checkPrivateFolder()
{
    runUpdateTask([this](Finish finish) {
        latestOnlineUpdate_.reset();
        latestUpdate_.reset();
        emit changed();
        // Reads the folder path when it runs, not when it is created, so it picks up a folder that
        // chooseUpdateFolder() has just stored.
        auto checkFolder = [this, finish] {
            UpdateInstaller::check(
                this, updateFolderPath(), UpdateInstaller::Product::console, installedVersion_,
                environment_.installer,
                [this, finish](std::optional<UpdateInstaller::Candidate> candidate) {
                    latestUpdate_ = candidate;
                    setReadyStatus(candidate ? std::optional(candidate->version) : std::nullopt,
                                   QStringLiteral("No newer notarized Orvane installer was found in this folder."));
                    finish(nullptr);
                },
                finish);
        };
        if (!updateFolderPath().isEmpty()) {
            checkFolder();
            return;
        }
        // Declining the panel is no failure: the operation finishes without an error and without a
        // status.
        chooseUpdateFolder([checkFolder, finish](bool chosen) {
            if (chosen)
                checkFolder();
            else
                finish(nullptr);
        });
    });
}

void UpdateChannel::installLatestUpdate()
{
    if (latestOnlineUpdate_) {
        // A copy, because the slot may be reset while the install is still running.
        const OnlineUpdates::Candidate candidate = *latestOnlineUpdate_;
        // The floor is stored after install() reports success, so a failed attempt leaves it
        // alone. With a floor of 7 and a candidate of sequence 9, 9 is stored.
        runUpdateTask([this, candidate](Finish finish) {
            OnlineUpdates::install(
                this, candidate, environment_,
                [this, candidate, finish] {
                    // The floor only ever rises.
                    if (settings_.setOnlineUpdateSequence)
                        settings_.setOnlineUpdateSequence(std::max(sequenceFloor(), candidate.sequence));
                    finish(nullptr);
                },
                finish);
        });
    } else if (latestUpdate_) {
        // Folder candidates carry no sequence, so this branch leaves the floor as it is.
        const UpdateInstaller::Candidate candidate = *latestUpdate_;
        runUpdateTask([this, candidate](Finish finish) {
            UpdateInstaller::install(
                this, candidate, UpdateInstaller::Product::console, environment_.installer,
                [finish] { finish(nullptr); }, finish);
        });
    }
}

void UpdateChannel::chooseFolder()
{
    runUpdateTask([this](Finish finish) { chooseUpdateFolder([finish](bool) { finish(nullptr); }); });
}

void UpdateChannel::openSignedInstaller()
{
    runUpdateTask([this](Finish finish) {
        UpdateInstaller::choose(
            this, UpdateInstaller::Product::console, environment_.installer, [finish] { finish(nullptr); }, finish);
    });
}

void UpdateChannel::chooseUpdateFolder(std::function<void(bool)> answer)
{
    // Answers at once, so a caller waiting to finish its operation is not left hanging.
    if (!chooseFolder_) {
        answer(false);
        return;
    }
    QPointer<UpdateChannel> self(this);
    chooseFolder_(QStringLiteral("Choose the folder where you keep private Orvane installers."),
                  [self, answer](std::optional<QString> folder) {
                      if (!self)
                          return;
                      // An empty path is treated like a cancelled panel and is not stored.
                      if (!folder || folder->isEmpty()) {
                          answer(false);
                          return;
                      }
                      if (self->settings_.setUpdateFolderPath)
                          self->settings_.setUpdateFolderPath(*folder);
                      // The held candidate came from the former folder. An online candidate does
                      // not depend on the folder and stays.
                      self->latestUpdate_.reset();
                      emit self->changed();
                      answer(true);
                  });
}

} // namespace ov
