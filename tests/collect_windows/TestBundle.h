#pragma once

#include "platform/Bundle.h"
#include "support/TestSupport.h"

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
            writeFile(path() + QStringLiteral("/Contents/Resources/Windows/") + file, "# program\n");
        Bundle::setMainForTesting(path());
    }
    ~TestBundle() { Bundle::setMainForTesting({}); }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    QString path() const { return dir_.filePath(QStringLiteral("OrvaneConsole.app")); }

private:
    QTemporaryDir dir_;
};

} // namespace ov::test
