#include "platform/HostInfo.h"

#include <QFile>
#include <QList>

#include <climits>
#include <unistd.h>

namespace ov::host {

namespace {

// machine-info values are shell-style words: unquoted, '…' or "…", with
// backslash escapes outside single quotes.
QByteArray unquoteShellWord(const QByteArray& word)
{
    QByteArray out;
    char quote = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out.append(c);
        } else if (c == '\\' && i + 1 < word.size()) {
            out.append(word[++i]);
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                out.append(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

std::optional<QString> prettyHostName(const QByteArray& machineInfo)
{
    std::optional<QString> name;
    for (const QByteArray& raw : machineInfo.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_HOSTNAME="))
            continue;
        const QString value = QString::fromUtf8(unquoteShellWord(line.mid(16))).trimmed();
        name = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return name;
}

std::optional<QString> localizedComputerName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return prettyHostName(file.read(64 * 1024));
}

QString networkHostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer);
}

QString computerName()
{
    if (auto name = localizedComputerName())
        return *name;
    return networkHostName();
}

} // namespace ov::host
