/*
 * Builds paths inside an application folder tree by appending to one stored root. main() prefers
 * the override path, which a mutex guards, and otherwise derives the root from the running
 * executable. Building a path does not check that it exists, so a missing property list shows up
 * only as an empty identifier().
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace ov {

namespace {

// Being a function-local static, the mutex is built on first use, so even a call made during
// static initialisation finds it ready.
QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& overridePath()
{
    static QString path;
    return path;
}

QString executableBundle()
{
    // /proc/self/exe is the running program itself, whatever the working folder.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    QDir dir = exe.absoluteDir(); // Contents/MacOS
    dir.cdUp();                   // Contents
    dir.cdUp();                   // OrvaneConsole.app
    return dir.absolutePath();
}

} // namespace

Bundle::Bundle(QString bundlePath) : path_(std::move(bundlePath)) {}

Bundle Bundle::main()
{
    {
        // The lock spans both the test and the copy, so setMainForTesting() cannot change the
        // string between them.
        QMutexLocker lock(&overrideMutex());
        if (!overridePath().isEmpty())
            return Bundle(overridePath());
    }
    // Worked out on the first call that finds no override, then reused for the life of the
    // process.
    static const QString path = executableBundle();
    return Bundle(path);
}

void Bundle::setMainForTesting(const QString& bundlePath)
{
    QMutexLocker lock(&overrideMutex());
    overridePath() = bundlePath;
}

QString Bundle::contentsPath() const { return path_ + QStringLiteral("/Contents"); }
QString Bundle::resourcesPath() const { return contentsPath() + QStringLiteral("/Resources"); }
QString Bundle::helpersPath() const { return contentsPath() + QStringLiteral("/Helpers"); }
QString Bundle::infoPlistPath() const { return contentsPath() + QStringLiteral("/Info.plist"); }
QString Bundle::resource(const QString& relative) const { return resourcesPath() + u'/' + relative; }

std::optional<QString> Bundle::identifier() const
{
    const auto info = PropertyList::readFile(infoPlistPath());
    return info ? info->string(QStringLiteral("CFBundleIdentifier")) : std::nullopt;
}

} // namespace ov
