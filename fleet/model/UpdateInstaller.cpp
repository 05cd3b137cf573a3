/*
 * Copies an installer package into a private staging folder, checks the copy with pkgutil and
 * spctl, and hands it over to be opened. stagedPackage() copies and checks, packageVersion() reads
 * the version from an expansion beside the copy, and check() runs both over a folder to find the
 * newest package. A Candidate holds the source path and not a copy, so prepareOpen() stages and
 * checks again at install time. A StagingGuard owns the staging folder until a step succeeds, then
 * the caller does, down to openStaged(). Blocking functions throw, and those with a receiver
 * report through `failed`.
 */
#include "fleet/model/UpdateInstaller.h"

#include "fleet/model/PackageInfo.h"
#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/PrivateFile.h"
#include "platform/ProcessRunner.h"
#include "service/OVError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <limits>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ov::UpdateInstaller {

namespace {

const QString kPkgutil = QStringLiteral("/usr/sbin/pkgutil");
const QString kSpctl = QStringLiteral("/usr/sbin/spctl");
// removeStaging() recognises staging folders by this prefix, so stagedPackage() must keep using it
// for their names.
const QString kStagingPrefix = QStringLiteral("Orvane-");

OVError failure(const char* text)
{
    return OVError::invalid(QString::fromUtf8(text));
}

QString newName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The extension as the file system APIs see it: after the last ".", unless
// that dot starts the name.
QString pathExtension(const QString& path)
{
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // “a.b.pkg” gives “pkg”. “.pkg” has its last dot at 0 and “README” has none (-1), so both give
    // an empty text.
    return dot > 0 ? last.mid(dot + 1) : QString();
}

[[noreturn]] void systemFailure(const QString& what, const QString& path, int error)
{
    throw PlatformError(QStringLiteral("%1 “%2”: %3.").arg(what, path, systemErrorText(error)));
}

// Removes a folder this code made; never a relative or empty path, so a
// mistake can never reach the working directory.
void removeFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    QDir(folder).removeRecursively();
}

// Takes the folder away when the step that made it fails.
class StagingGuard {
public:
    // Takes a path and not a folder that must exist, so it can be set up before the step that
    // creates the folder.
    explicit StagingGuard(QString folder) : folder_(std::move(folder)) {}
    ~StagingGuard() { removeFolder(folder_); }
    // Ends the ownership: removeFolder() ignores the empty path that is left.
    void keep() { folder_.clear(); }

private:
    QString folder_;
};

// Every entry of the listing lies inside the product's bundle, and none can
// step out of it.
bool payloadFits(const QString& listing, Product product)
{
    // Splits at the other Unicode line breaks as well as at “\n”. A name that contains one falls
    // into several entries, and each must pass on its own.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    const QString bundle = applicationBundle(product);
    const QString main = mainExecutable(product);
    bool hasMain = false;
    for (QString entry : listing.split(lineBreaks, Qt::SkipEmptyParts)) {
        // “./Orvane.app/Contents” and “Orvane.app/Contents” are treated alike. A bare “.” is the
        // payload root and says nothing about the contents.
        if (entry.startsWith(QStringLiteral("./")))
            entry.remove(0, 2);
        if (entry == u".")
            continue;
        // The slash is part of the prefix, so “Orvane.app2/x” is refused although it starts with
        // the bundle's name.
        if (entry != bundle && !entry.startsWith(bundle + u'/'))
            return false;
        for (const QString& component : entry.split(u'/')) {
            // “Orvane.app/../x” passes the prefix test and is refused here. Empty components come
            // from doubled or trailing slashes.
            if (component.isEmpty() || component == u"..")
                return false;
        }
        if (entry == main)
            hasMain = true;
    }
    // An empty listing, or one without the main executable, does not fit either.
    return hasMain;
}

// A small document, read without following links and only from a regular file.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    constexpr qint64 cap = 1024 * 1024;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. The fstat() test then
    // turns away whatever is not a regular file.
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap)
        return std::nullopt;
    QFile reader;
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    // Asks for one byte more than the cap, so a file that grew after fstat() is refused instead of
    // being cut short unnoticed.
    const QByteArray bytes = reader.read(cap + 1);
    if (bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

// The entries of a folder in the order the file system lists them.
QStringList listFolder(const QString& folder, bool includeHidden)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
    if (!dir)
        systemFailure(QStringLiteral("Couldn’t list the folder"), folder, errno);
    QStringList paths;
    for (;;) {
        // readdir() returns null both at the end and on an error. Clearing errno before each call
        // is what tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                systemFailure(QStringLiteral("Couldn’t list the folder"), folder, errno);
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"." || name == u"..")
            continue;
        if (!includeHidden && name.startsWith(u'.'))
            continue;
        paths << QDir(folder).filePath(name);
    }
    return paths;
}

} // namespace

QString rawValue(Product product)
{
    return product == Product::console ? QStringLiteral("console") : QStringLiteral("agent");
}

QString name(Product product)
{
    return product == Product::console ? QStringLiteral("Orvane") : QStringLiteral("Orvane Agent");
}

QString executable(Product product)
{
    return product == Product::console ? QStringLiteral("OrvaneConsole") : QStringLiteral("OrvaneAgent");
}

QString packageID(Product product)
{
    // The value that packageVersion() compares with the identifier in PackageInfo, so a change
    // here must match the built packages.
    return QStringLiteral("dev.quenby.orvane.") + rawValue(product) + QStringLiteral(".pkg");
}

QString applicationBundle(Product product)
{
    return name(product) + QStringLiteral(".app");
}

QString mainExecutable(Product product)
{
    // For the console this is “Orvane.app/Contents/MacOS/OrvaneConsole”, without a leading “./”,
    // which is the form payloadFits() compares with.
    return applicationBundle(product) + QStringLiteral("/Contents/MacOS/") + executable(product);
}

QString stagedFileName(Product product)
{
    return name(product) + QStringLiteral(" Update.pkg");
}

QString candidatePrefix(Product product)
{
    return executable(product) + u'-';
}

// Accepts exactly three dot-separated runs of digits: “1.4” and “1.4.0-beta” give nullopt. Leading
// zeros are allowed, so “1.04.0” has the same parts as “1.4.0”.
std::optional<VersionParts> versionParts(const QString& version)
{
    const QStringList components = version.split(u'.');
    if (components.size() != 3)
        return std::nullopt;
    VersionParts parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString& component = components.at(qsizetype(i));
        if (component.isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (QChar c : component) {
            // An explicit ASCII range, because QChar::isDigit() would also accept digits of other
            // scripts.
            if (c < u'0' || c > u'9')
                return std::nullopt;
            const int digit = c.unicode() - u'0';
            // Tests before multiplying, since signed overflow is undefined. With value
            // 922337203685477580, a digit of 7 still fits and gives the largest qint64, while 8 is
            // refused.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        parts[i] = value;
    }
    return parts;
}

bool isNewer(const VersionParts& version, const VersionParts& than)
{
    for (size_t i = 0; i < version.size(); ++i) {
        // The first part that differs decides, compared as a number: 1.10.0 is newer than 1.9.5
        // because 10 is above 9. Equal versions are not newer.
        if (version[i] != than[i])
            return version[i] > than[i];
    }
    return false;
}

QString Environment::temporaryPath() const
{
    // Made absolute because removeFolder() and removeStaging() ignore relative paths, which would
    // leave the staging folders behind.
    return QDir(temporaryDirectory.isEmpty() ? QDir::tempPath() : temporaryDirectory).absolutePath();
}

QString signingTeam(const Environment& environment)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]{10}")));
    // A missing callback counts the same as a callback that reports no team.
    const std::optional<QString> team = environment.signingTeam ? environment.signingTeam() : std::nullopt;
    if (!team || !pattern.match(*team).hasMatch())
        throw failure("Updates require a Developer ID–signed app.");
    return *team;
}

QString run(const QString& tool, const QStringList& arguments, const Environment& environment, std::stop_token stop)
{
    ProcessRequest request;
    // The tool paths start with a slash, so joining them doubles it and cleanPath() folds it
    // again. With an empty toolRoot the result is the plain “/usr/sbin/pkgutil”.
    request.executable = QDir::cleanPath(environment.toolRoot + u'/' + tool);
    request.arguments = arguments;
    // Fixes the locale, because the callers match the tools' output against English text.
    request.environment = {QByteArrayLiteral("LC_ALL=C")};
    request.timeLimit = environment.toolTimeLimit;
    request.outputCap = environment.toolOutputCap;
    const ProcessResult result = runProcess(request, stop);
    // Comes first, so a stopped run is reported as cancelled and not as a failed verification.
    if (result.status == ProcessResult::Status::notStarted || result.cancelled)
        throw Cancelled();
    if (result.status == ProcessResult::Status::launchFailed || result.status == ProcessResult::Status::readFailed)
        throw PlatformError(result.error);
    // Cut output is a failure even with exit code 0, because a shortened payload listing could
    // lack the very entry that payloadFits() would refuse.
    if (result.timedOut || result.outputCut || result.status != ProcessResult::Status::exited
        || result.exitCode != 0)
        throw failure("macOS could not verify the installer.");
    return QString::fromUtf8(result.output);
}

QString stagedPackage(const QString& source, const QString& team, Product product, const Environment& environment,
                      std::stop_token stop)
{
    const auto notAPackage = [] { return failure("Select a flat macOS installer package."); };
    if (pathExtension(source).toLower() != u"pkg")
        throw notAPackage();

    // One open, never through a link: what is checked is what is copied.
    FileDescriptor file(::open(QFile::encodeName(source).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) {
        // ELOOP is what O_NOFOLLOW yields for a symbolic link, so a link is answered like any
        // other wrong selection.
        if (errno == ELOOP)
            throw notAPackage();
        systemFailure(QStringLiteral("Couldn’t open the file"), source, errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        systemFailure(QStringLiteral("Couldn’t read the file"), source, errno);
    // Also turns away directories, and with them packages in the older bundle form.
    if (!S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > maximumPackageSize)
        throw notAPackage();

    const QString folder = QDir(environment.temporaryPath()).filePath(kStagingPrefix + newName());
    files::createPrivateFolder(folder);
    // From here to keep(), a throw removes the staging folder with everything in it.
    StagingGuard guard(folder);

    // The staged name depends on the product alone, so the source's file name does not reach the
    // tools.
    const QString staged = QDir(folder).filePath(stagedFileName(product));
    // The size is held to the limit while copying, whatever the file does meanwhile.
    const std::optional<qint64> copied = files::copyIntoPrivateFile(file.get(), staged, maximumPackageSize);
    file.reset();
    // The size is tested again because the source may have been truncated between fstat() and the
    // copy.
    if (!copied || *copied < 1)
        throw notAPackage();

    // This and the following checks run on the private copy, so later changes to the source cannot
    // affect what they approved.
    const QString signature = run(kPkgutil, {QStringLiteral("--check-signature"), staged}, environment, stop);
    // With (?m) the pattern must fill one whole line, such as “1. Developer ID Installer: Example
    // (ABCDE12345)”. The team has to stand in the closing parentheses of the first certificate, so
    // finding it elsewhere in the output is not enough.
    const QRegularExpression teamLine(QStringLiteral("(?m)^\\s*1\\. Developer ID Installer: [^\\r\\n]+ \\(")
                                      + QRegularExpression::escape(team) + QStringLiteral("\\)\\s*$"));
    if (!teamLine.match(signature).hasMatch())
        throw failure("The installer belongs to a different developer team.");

    const QString assessment = run(kSpctl,
                                   {QStringLiteral("--assess"), QStringLiteral("--type"), QStringLiteral("install"),
                                    QStringLiteral("--verbose=4"), staged},
                                   environment, stop);
    // run() has already required exit code 0. This additionally demands that the acceptance rests
    // on notarization.
    if (!assessment.contains(QStringLiteral("source=Notarized Developer ID")))
        throw failure("Gatekeeper did not report a notarized Developer ID installer.");

    const QString payload = run(kPkgutil, {QStringLiteral("--payload-files"), staged}, environment, stop);
    if (!payloadFits(payload, product))
        throw OVError::invalid(QStringLiteral("Select a ") + name(product) + QStringLiteral(" installer package."));

    // The checks are complete, and the caller now has to remove the folder.
    guard.keep();
    return staged;
}

QString packageVersion(const QString& stagedPackage, Product product, const Environment& environment,
                       std::stop_token stop)
{
    // Lies beside the staged copy, so removing the staging folder would take it along. The name is
    // new and the folder is not created here, because pkgutil --expand wants a destination that
    // does not exist.
    const QString expansion = QDir(QFileInfo(stagedPackage).absolutePath()).filePath(newName());
    // Set before the tool runs, so a partial expansion is removed as well.
    const StagingGuard remove(expansion);

    run(kPkgutil, {QStringLiteral("--expand"), stagedPackage, expansion}, environment, stop);
    for (const QString& entry : listFolder(expansion, true)) {
        if (pathExtension(entry) != u"pkg")
            continue;
        const auto bytes = readSmallFile(entry + QStringLiteral("/PackageInfo"));
        const auto info = bytes ? readPackageInfo(*bytes) : std::nullopt;
        // A component that is unreadable or belongs to another package is passed over. The first
        // one with the expected identifier and a version decides.
        if (!info || info->rootName != u"pkg-info")
            continue;
        const auto identifier = info->attributes.constFind(QStringLiteral("identifier"));
        if (identifier == info->attributes.constEnd() || *identifier != packageID(product))
            continue;
        const auto version = info->attributes.constFind(QStringLiteral("version"));
        if (version != info->attributes.constEnd())
            return *version;
    }
    throw failure("The installer did not contain the expected macOS package version.");
}

std::optional<Candidate> check(const QString& folder, Product product, const QString& installed,
                               const Environment& environment, std::stop_token stop)
{
    const auto installedParts = versionParts(installed);
    if (!installedParts)
        throw failure("The installed version is invalid.");

    QStringList entries;
    for (const QString& path : listFolder(folder, false)) {
        // Filters by name first, because staging starts several tools for each package. The
        // extension may be in any case, but the prefix must match exactly.
        if (pathExtension(path).toLower() == u"pkg" && path.section(u'/', -1).startsWith(candidatePrefix(product)))
            entries << path;
    }
    // Returns before the signing team is asked for, so a folder without matching packages is no
    // error even when the app has no team.
    if (entries.isEmpty())
        return std::nullopt;
    if (entries.size() > maximumFolderCandidates)
        throw failure("Select a folder with 24 or fewer Orvane installers.");
    const QString team = signingTeam(environment);

    std::optional<Candidate> best;
    // Starts at the installed version and rises with each better find. With 1.2.0 installed and
    // packages 1.2.0, 1.4.0 and 1.3.0 listed in that order, only 1.4.0 is taken. Of two equal
    // versions the first listed stays.
    VersionParts bestParts = *installedParts;
    for (const QString& entry : entries) {
        if (stop.stop_requested())
            throw Cancelled();
        QString staged;
        try {
            staged = stagedPackage(entry, team, product, environment, stop);
        } catch (const Cancelled&) {
            // Caught ahead of Error so that a stop ends the scan, while any other failure merely
            // skips this package.
            throw;
        } catch (const Error&) {
            continue;
        }
        // Removes the staged copy at the end of each pass, even for the best package so far, since
        // the Candidate refers to the original file.
        const StagingGuard remove(QFileInfo(staged).absolutePath());
        try {
            const QString version = packageVersion(staged, product, environment, stop);
            const auto parts = versionParts(version);
            if (parts && isNewer(*parts, bestParts)) {
                best = Candidate{entry, version};
                bestParts = *parts;
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const Error&) {
        }
    }
    return best;
}

QString prepareOpen(const QString& source, const QString& team, Product product,
                    const std::optional<QString>& expectedVersion, const Environment& environment,
                    std::stop_token stop)
{
    const QString staged = stagedPackage(source, team, product, environment, stop);
    if (!expectedVersion)
        return staged;
    // stagedPackage() has released its own guard, so the folder needs a new one while the version
    // is read.
    StagingGuard guard(QFileInfo(staged).absolutePath());
    // Compares the text and not the parts, so “1.04.0” does not match “1.4.0”. It catches a source
    // that was replaced after the check.
    if (packageVersion(staged, product, environment, stop) != *expectedVersion)
        throw failure("The installer changed. Check for updates again.");
    guard.keep();
    return staged;
}

void openStaged(const QString& stagedPackage, const Environment& environment)
{
    // On success the staging folder stays, because the opened installer still needs the file.
    if (environment.openInstaller && environment.openInstaller(stagedPackage))
        return;
    removeStaging(stagedPackage);
    throw failure("Could not open Installer.");
}

void removeStaging(const QString& stagedPackage)
{
    if (stagedPackage.isEmpty() || !QDir::isAbsolutePath(stagedPackage))
        return;
    const QFileInfo folder(QFileInfo(stagedPackage).absolutePath());
    // Deletes a folder only if it carries the staging prefix and is not a link, so a path from
    // elsewhere leaves its folder untouched.
    if (!folder.fileName().startsWith(kStagingPrefix) || folder.isSymLink())
        return;
    removeFolder(folder.absoluteFilePath());
}

void openPrepared(QObject* receiver, std::function<QString(std::stop_token)> prepare,
                  const Environment& environment, std::function<void()> done, JobFailed failed)
{
    // `done` and `failed` are copied into the lambda, not moved, because `failed` is also passed
    // as the job's own failure handler.
    runJob<QString>(
        receiver, std::move(prepare),
        [environment, done, failed](const QString& staged) {
            try {
                openStaged(staged, environment);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            // Stands outside the try block, so an exception from `done` is not reported as a
            // failure to open the package.
            done();
        },
        failed);
}

namespace {

void openVerified(QObject* receiver, const QString& source, const QString& team, Product product,
                  const std::optional<QString>& expectedVersion, const Environment& environment,
                  std::function<void()> done, JobFailed failed)
{
    openPrepared(
        receiver,
        [source, team, product, expectedVersion, environment](std::stop_token stop) {
            return prepareOpen(source, team, product, expectedVersion, environment, stop);
        },
        environment, std::move(done), std::move(failed));
}

} // namespace

TaskHandle check(QObject* receiver, const QString& folder, Product product, const QString& installed,
                 const Environment& environment, std::function<void(std::optional<Candidate>)> done,
                 JobFailed failed)
{
    // Checked before a job is started, so `failed` runs during this call and the returned handle
    // is empty.
    if (!versionParts(installed)) {
        failed(std::make_exception_ptr(failure("The installed version is invalid.")));
        return {};
    }
    return runJob<std::optional<Candidate>>(
        receiver,
        [folder, product, installed, environment](std::stop_token stop) {
            return check(folder, product, installed, environment, stop);
        },
        std::move(done), std::move(failed));
}

void install(QObject* receiver, const Candidate& candidate, Product product, const Environment& environment,
             std::function<void()> done, JobFailed failed)
{
    // The team is read on the calling thread, and a failure reaches `failed` before any work
    // begins.
    QString team;
    try {
        team = signingTeam(environment);
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    openVerified(receiver, candidate.source, team, product, candidate.version, environment, std::move(done),
                 std::move(failed));
}

void choose(QObject* receiver, Product product, const Environment& environment, std::function<void()> done,
            JobFailed failed)
{
    QString team;
    try {
        team = signingTeam(environment);
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    // Without a panel there is nothing to choose, which ends like a cancelled choice. Calling
    // `done` lets the caller leave its busy state.
    if (!environment.choosePackage) {
        done();
        return;
    }
    const QString message = QStringLiteral("Select the notarized ") + name(product)
        + QStringLiteral(" update package from your administrator.");
    // The panel may answer after the receiver has been destroyed. In that case neither `done` nor
    // `failed` is called.
    QPointer<QObject> guard(receiver);
    environment.choosePackage(message, [guard, team, product, environment, done, failed](std::optional<QString> path) {
        if (!guard)
            return;
        if (!path || path->isEmpty()) {
            done();
            return;
        }
        // A named empty version: gcc 12 at -O3 misreads a temporary one as uninitialised.
        static const std::optional<QString> anyVersion;
        // Without an expected version prepareOpen() does not call packageVersion(), but the
        // signature, notarization and payload checks still apply.
        openVerified(guard.data(), *path, team, product, anyVersion, environment, done, failed);
    });
}

} // namespace ov::UpdateInstaller
