/*
 * Looks up the names of the computer and of the user running the process. computerName() tries the
 * machine-info file first and falls back to gethostname(). loginName() and fullUserName() share
 * withPasswordEntry(), which owns the lookup buffer. A failed lookup gives an empty result.
 */
#include "platform/HostInfo.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ov::host {

namespace {

// machine-info values are shell-style words: unquoted, '…' or "…", with
// backslash escapes outside single quotes.
QByteArray unquoteShellWord(const QByteArray& word)
{
    // The open quote is the loop's only state, so quoted and bare pieces join into one word: 'My'"
    // PC" gives My PC.
    QByteArray out;
    char quote = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char c = word[i];
        // Tested before the backslash, which therefore stays an ordinary character inside single
        // quotes.
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out.append(c);
        } else if (c == '\\' && i + 1 < word.size()) {
            // Takes the next byte as it is and steps over it, so an escaped quote neither opens
            // nor closes anything. A lone backslash at the very end is kept as text.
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
        // 16 is the length of "PRETTY_HOSTNAME=".
        const QString value = QString::fromUtf8(unquoteShellWord(line.mid(16))).trimmed();
        // The loop goes on after a match, so the last assignment wins, and an empty one clears an
        // earlier name.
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
    // Offers one byte less than the buffer holds, so the zeroed last byte ends the string even if
    // the name was cut short.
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

namespace {

// The user database entry of the process's real user id, handed to `read`
// while its buffer lives; `read` gets nullptr when there is none.
template <typename Read>
QString withPasswordEntry(Read read)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when it has no suggestion; the lookup then starts with 16,384 bytes.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it is doubled and the lookup repeated. From 16,384
    // bytes, six doublings reach the limit of 1,048,576; if that is still too small, the entry
    // counts as not found.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return read(found);
}

} // namespace

QString loginName()
{
    return withPasswordEntry([](const passwd* found) {
        return found ? QString::fromLocal8Bit(found->pw_name) : QString();
    });
}

QString fullUserName()
{
    return withPasswordEntry([](const passwd* found) {
        if (!found || !found->pw_gecos)
            return QString();
        // The comment field holds the full name first, then office and phones.
        return QString::fromLocal8Bit(found->pw_gecos).section(u',', 0, 0);
    });
}

} // namespace ov::host
