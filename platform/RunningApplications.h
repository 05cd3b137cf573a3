#pragma once

#include <QList>
#include <QString>

namespace ov {

// The running applications with a given bundle identifier. Linux keeps no
// register of applications: a process counts as one when its executable lies
// inside a bundle (".../<Name>.app/Contents/MacOS/<program>"), and its
// identifier is that bundle's CFBundleIdentifier.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;

    // The process ids of the running applications whose bundle identifier is
    // exactly `identifier`, in no particular order.
    virtual QList<qint64> withBundleIdentifier(const QString& identifier) const = 0;

    // The process table of this machine.
    static const RunningApplications& system();
};

// Reads a process table laid out like /proc: one folder per process id with
// an "exe" link to its executable. Processes whose link cannot be read (those
// of other users, kernel threads) are left out.
class ProcessTableApplications final : public RunningApplications {
public:
    explicit ProcessTableApplications(QString root = QStringLiteral("/proc"));

    QList<qint64> withBundleIdentifier(const QString& identifier) const override;

    // The bundle folder of an executable path, or empty text when the path
    // does not lie in a bundle's Contents/MacOS.
    static QString bundleOfExecutable(const QString& executable);

private:
    QString root_;
};

} // namespace ov
