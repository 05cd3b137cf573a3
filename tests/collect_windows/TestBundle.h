#pragma once

#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

namespace ov::test {

// A bundle tree of its own, with these files in its Windows resources, for
// the life of the object.
class TestBundle {
public:
    explicit TestBundle(const QStringList& windowsFiles)
    {
        for (const QString& file : windowsFiles)
            writeFile(windows() + u'/' + file, "# program\n");
        Bundle::setMainForTesting(path());
    }
    // Files by name, with their contents.
    explicit TestBundle(const QMap<QString, QByteArray>& windowsFiles)
    {
        for (auto file = windowsFiles.begin(); file != windowsFiles.end(); ++file)
            writeFile(windows() + u'/' + file.key(), file.value());
        Bundle::setMainForTesting(path());
    }
    ~TestBundle() { Bundle::setMainForTesting({}); }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    QString path() const { return dir_.filePath(QStringLiteral("OrvaneConsole.app")); }
    // The Windows folder of the bundle's resources.
    QString windows() const { return path() + QStringLiteral("/Contents/Resources/Windows"); }

private:
    QTemporaryDir dir_;
};

} // namespace ov::test
