/*
 * Locates and reads test fixtures, writes files for tests and runs the Qt event loop while a test
 * waits. Paths start from two folders fixed at compile time by macros. A file that cannot be
 * opened is reported as a non-fatal GoogleTest failure, so the calling test goes on.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ov::test {

QString fixturePath(const QString& relativePath)
{
    return QStringLiteral(ORVANE_TEST_FIXTURES "/") + relativePath;
}

QByteArray fixture(const QString& relativePath)
{
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true even with a
    // timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QString buildDir()
{
    return QStringLiteral(ORVANE_TEST_BUILD_DIR);
}

QString screenshotPath(const QString& name)
{
    const QString dir = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name + QStringLiteral(".png");
}

void writeFile(const QString& path, const QByteArray& data, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(data);
    file.close();
    // A negative mode leaves the permissions alone. Otherwise they are replaced bit by bit: 0600
    // gives ReadOwner and WriteOwner and nothing for group or others.
    if (mode >= 0)
        QFile::setPermissions(path, QFileDevice::Permissions(
            ((mode & 0400) ? QFileDevice::ReadOwner : 0) | ((mode & 0200) ? QFileDevice::WriteOwner : 0)
            | ((mode & 0100) ? QFileDevice::ExeOwner : 0) | ((mode & 040) ? QFileDevice::ReadGroup : 0)
            | ((mode & 020) ? QFileDevice::WriteGroup : 0) | ((mode & 010) ? QFileDevice::ExeGroup : 0)
            | ((mode & 04) ? QFileDevice::ReadOther : 0) | ((mode & 02) ? QFileDevice::WriteOther : 0)
            | ((mode & 01) ? QFileDevice::ExeOther : 0)));
}

} // namespace ov::test

// GoogleTest finds these by argument-dependent lookup, so they must sit in the namespace of the Qt
// types.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QByteArray& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
