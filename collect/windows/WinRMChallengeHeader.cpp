#include "collect/windows/WinRMChallengeHeader.h"

namespace ov {

namespace {

// The comma-separated elements of one field value, quotes respected.
QList<QByteArray> elements(const QByteArray& value)
{
    QList<QByteArray> out;
    QByteArray current;
    bool quoted = false;
    bool escaped = false;
    for (char c : value) {
        if (escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.append(current.trimmed());
            current.clear();
            continue;
        }
        current.append(c);
    }
    out.append(current.trimmed());
    return out;
}

bool isToken68(const QByteArray& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == '=')
        --end;
    if (end == 0)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QList<AuthenticateChallenge> parseAuthenticateChallenges(const QList<QByteArray>& values)
{
    QList<AuthenticateChallenge> challenges;
    for (const QByteArray& value : values) {
        for (const QByteArray& element : elements(value)) {
            if (element.isEmpty())
                continue;
            const qsizetype blank = element.indexOf(' ');
            const QByteArray head = blank < 0 ? element : element.first(blank);
            // "name=value" continues the parameters of the challenge before it.
            if (head.contains('='))
                continue;
            AuthenticateChallenge challenge{head, {}};
            const QByteArray rest = blank < 0 ? QByteArray() : element.sliced(blank + 1).trimmed();
            if (isToken68(rest))
                challenge.token = rest;
            challenges.append(challenge);
        }
    }
    return challenges;
}

} // namespace ov
