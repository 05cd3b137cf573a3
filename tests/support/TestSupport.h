#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

class QString;

namespace ov::test {

// A file under tests/fixtures/, read whole; fails the test when it is missing.
QByteArray fixture(const QString& relativePath);
QString fixturePath(const QString& relativePath);
// Folder of the build (for screenshots and generated files).
QString buildDir();
// Path for a view screenshot: <build>/screenshots/<name>.png (the folder is created).
QString screenshotPath(const QString& name);
// Writes `data` to `path`, creating folders; sets the mode when given.
void writeFile(const QString& path, const QByteArray& data, int mode = -1);
// Runs the event loop until `done` holds; false once `timeoutMs` has passed.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);

} // namespace ov::test

// Lets GoogleTest print Qt strings in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QByteArray& s, std::ostream* os);
QT_END_NAMESPACE
