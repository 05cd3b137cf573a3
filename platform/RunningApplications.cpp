#include "platform/RunningApplications.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <optional>

#include <unistd.h>

namespace ov {

namespace {

std::optional<QString> readLink(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
    if (length <= 0 || length >= buffer.size())
        return std::nullopt;
    buffer.truncate(length);
    return QFile::decodeName(buffer);
}

} // namespace

const RunningApplications& RunningApplications::system()
{
    static const ProcessTableApplications table;
    return table;
}

ProcessTableApplications::ProcessTableApplications(QString root) : root_(std::move(root)) {}

QString ProcessTableApplications::bundleOfExecutable(const QString& executable)
{
    static const QString inside = QStringLiteral(".app/Contents/MacOS/");
    const qsizetype at = executable.lastIndexOf(inside);
    if (at <= 0 || !executable.startsWith(u'/'))
        return {};
    // The program itself is a plain name right inside MacOS, and the bundle
    // has a name of its own.
    const QString program = executable.mid(at + inside.size());
    if (program.isEmpty() || program.contains(u'/') || executable.at(at - 1) == u'/')
        return {};
    return executable.left(at + 4);
}

QList<qint64> ProcessTableApplications::withBundleIdentifier(const QString& identifier) const
{
    QList<qint64> matches;
    // A bundle shared by several processes is read once.
    QHash<QString, std::optional<QString>> identifiers;
    const QStringList entries = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        const auto executable = readLink(root_ + u'/' + entry + QStringLiteral("/exe"));
        if (!executable)
            continue;
        const QString bundle = bundleOfExecutable(*executable);
        if (bundle.isEmpty())
            continue;
        auto known = identifiers.constFind(bundle);
        if (known == identifiers.constEnd())
            known = identifiers.insert(bundle, Bundle(bundle).identifier());
        if (*known == identifier)
            matches.append(pid);
    }
    return matches;
}

} // namespace ov
