/*
 * Turns typed host, user and port text into a checked SSH account, then builds ssh's argument list
 * from it. The constructor does the checking; address(), label() and arguments() put the stored
 * fields together without looking at them again. The two patterns therefore have to keep blanks,
 * '@', ':' and a leading '-' out of both names.
 */
#include "targets/MacSSHTarget.h"

#include "service/OVError.h"

#include <QRegularExpression>

namespace ov {

namespace {

constexpr qsizetype hostByteLimit = 253;
constexpr qsizetype userByteLimit = 64;

const QRegularExpression& hostPattern()
{
    // Built once, on the first call. The anchors cover the whole text, so a line break at the end
    // fails too.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9](?:[a-zA-Z0-9.\\-]*[a-zA-Z0-9])?")));
    return pattern;
}

const QRegularExpression& userPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_][a-zA-Z0-9_.\\-]*")));
    return pattern;
}

// A decimal integer: an optional sign and ASCII digits, nothing else.
// Values outside 1...65535 (however long) give 0.
int portNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        // The cap stops long input from overflowing: at 1,000,000 a further digit gives at least
        // 10,000,000 and is cut back again, so the value stays above 65535 and ends as 0. Leading
        // zeros do no harm: "0022" gives 22.
        value = std::min<qint64>(value * 10 + (c - u'0'), 1'000'000);
    }
    if (negative || value < 1 || value > 65535)
        return 0;
    return int(value);
}

} // namespace

MacSSHTarget::MacSSHTarget(const QString& host, const QString& user, const QString& port)
{
    const QString trimmedHost = host.trimmed();
    const QString trimmedUser = user.trimmed();
    const int number = portNumber(port);
    // Lengths are counted in UTF-8 bytes after trimming. An empty host or user fails its pattern,
    // which needs at least one character.
    if (trimmedHost.toUtf8().size() > hostByteLimit || trimmedUser.toUtf8().size() > userByteLimit
        || !hostPattern().match(trimmedHost).hasMatch() || !userPattern().match(trimmedUser).hasMatch()
        || number == 0)
        throw OVError::invalid(
            QStringLiteral("Enter a Mac hostname or IPv4 address, short username, and valid SSH port."));
    host_ = trimmedHost;
    user_ = trimmedUser;
    port_ = number;
}

QString MacSSHTarget::address() const
{
    return user_ + u'@' + host_;
}

QString MacSSHTarget::label() const
{
    if (port_ == 22)
        return address();
    return address() + u':' + QString::number(port_);
}

QStringList MacSSHTarget::arguments(const QStringList& command) const
{
    // Options have to stand before "--"; after it ssh expects the destination and then the
    // command. The command goes in as one argument, already quoted.
    return {
        QStringLiteral("-F"), QStringLiteral("/dev/null"),
        QStringLiteral("-T"),
        QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
        QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
        QStringLiteral("-o"), QStringLiteral("UpdateHostKeys=no"),
        QStringLiteral("-o"), QStringLiteral("ForwardAgent=no"),
        QStringLiteral("-o"), QStringLiteral("ClearAllForwardings=yes"),
        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=4"),
        QStringLiteral("-p"), QString::number(port_),
        QStringLiteral("--"),
        address(),
        remoteCommandLine(command),
    };
}

QString MacSSHTarget::remoteCommandLine(const QStringList& command)
{
    QStringList words;
    words.reserve(command.size());
    for (QString word : command) {
        // Nothing can be escaped inside single quotes, so the quote is closed, a double-quoted '
        // is added and the quote is opened again: it's becomes 'it'"'"'s'. An empty word becomes
        // '' and so still counts as a word.
        word.replace(u'\'', QStringLiteral("'\"'\"'"));
        words << u'\'' + word + u'\'';
    }
    return words.join(u' ');
}

} // namespace ov
