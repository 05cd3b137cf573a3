#pragma once

#include "fleet/model/UpdateJob.h"
#include "platform/InstallerSystem.h"
#include "platform/Task.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace ov::UpdateInstaller {

// Finds, verifies and opens flat installer packages of the console and of the
// Mac agent. Every check works on a private copy in a staging folder of its
// own, and only that verified copy is ever handed to the system's installer.
// Nothing here runs a package.

enum class Product { console, agent };

QString rawValue(Product product);
QString name(Product product);
QString executable(Product product);
// "dev.quenby.orvane.<raw value>.pkg"
QString packageID(Product product);
// "<name>.app"
QString applicationBundle(Product product);
// "<name>.app/Contents/MacOS/<executable>"
QString mainExecutable(Product product);
// "<name> Update.pkg"
QString stagedFileName(Product product);
// "<executable>-"
QString candidatePrefix(Product product);

// An installer as it was found (the file in the user's folder, or a verified
// download), never the staged copy; with the version read when it was found.
struct Candidate {
    QString source;
    QString version;
    bool operator==(const Candidate&) const = default;
};

using VersionParts = std::array<qint64, 3>;

// Three "."-separated components of ASCII digits, each fitting a signed
// 64-bit integer; nullopt for anything else.
std::optional<VersionParts> versionParts(const QString& version);
// Component by component, the first difference deciding.
bool isNewer(const VersionParts& version, const VersionParts& than);

// What the operations need of the machine. Production uses the defaults;
// tests put scripted tools under a tool root and hand in a team.
struct Environment {
    // Stands in for "/" when the tools are found.
    QString toolRoot = QStringLiteral("/");
    // Where staging folders go; empty: the user's temporary directory.
    QString temporaryDirectory;
    // The team of the running console's own signature.
    std::function<std::optional<QString>()> signingTeam = runningCodeSigningTeam;
    // Hands the staged copy to the system's installer (GUI thread).
    std::function<bool(const QString&)> openInstaller = openInSystemInstaller;
    // Shows the open panel for one package with `message` and calls back
    // with the chosen file, or nullopt when the user cancelled (GUI thread).
    std::function<void(const QString& message, std::function<void(std::optional<QString>)>)> choosePackage;
    // Bounds of every tool run: a hung tool must not keep the update
    // buttons disabled forever.
    std::chrono::milliseconds toolTimeLimit = std::chrono::seconds(120);
    qsizetype toolOutputCap = 16 * 1024 * 1024;

    QString temporaryPath() const;
};

inline constexpr qint64 maximumPackageSize = 419430400;
inline constexpr int maximumFolderCandidates = 24;

// The blocking steps; call them off the GUI thread. Failures throw OVError
// with the texts below, or the system's own error.

// The team, or "Updates require a Developer ID–signed app.".
QString signingTeam(const Environment& environment);

// Runs the tool at `tool` (below the tool root) with exactly LC_ALL=C, its
// output and errors merged; the output as UTF-8 when it exited with 0.
QString run(const QString& tool, const QStringList& arguments, const Environment& environment,
            std::stop_token stop);

// Copies the source into a new staging folder and verifies the copy: the
// signing team, the notarization assessment and the payload. Returns the
// staged copy's path; on failure the staging folder is gone.
QString stagedPackage(const QString& source, const QString& team, Product product, const Environment& environment,
                      std::stop_token stop);

// The version of the component whose PackageInfo names the product's
// package identifier, read from an expansion of the staged copy.
QString packageVersion(const QString& stagedPackage, Product product, const Environment& environment,
                       std::stop_token stop);

// The newest verified installer in `folder` newer than `installed`, or nullopt.
std::optional<Candidate> check(const QString& folder, Product product, const QString& installed,
                               const Environment& environment, std::stop_token stop);

// The staging half of opening: a verified staged copy whose version, when
// one is expected, is exactly that.
QString prepareOpen(const QString& source, const QString& team, Product product,
                    const std::optional<QString>& expectedVersion, const Environment& environment,
                    std::stop_token stop);

// Hands a staged copy to the installer (GUI thread). When that is refused,
// the staging folder goes and the failure is "Could not open Installer.".
void openStaged(const QString& stagedPackage, const Environment& environment);

// Removes the staging folder that holds a staged copy; a failure is ignored.
// Anything that is not a staged copy in a staging folder is left alone.
void removeStaging(const QString& stagedPackage);

// Runs `prepare` (which returns a verified staged copy) on a worker, then
// opens that copy on the receiver's thread; `done` or `failed` follows there.
void openPrepared(QObject* receiver, std::function<QString(std::stop_token)> prepare,
                  const Environment& environment, std::function<void()> done, JobFailed failed);

// The entry points, called on the GUI thread. The verification runs on a
// worker; `done` or `failed` is called back on the receiver's thread.
TaskHandle check(QObject* receiver, const QString& folder, Product product, const QString& installed,
                 const Environment& environment, std::function<void(std::optional<Candidate>)> done,
                 JobFailed failed);
void install(QObject* receiver, const Candidate& candidate, Product product, const Environment& environment,
             std::function<void()> done, JobFailed failed);
// Cancelling the panel ends the operation through `done`, without error.
void choose(QObject* receiver, Product product, const Environment& environment, std::function<void()> done,
            JobFailed failed);

} // namespace ov::UpdateInstaller
