#include "collect/windows/DirectWinRM.h"

#include "collect/windows/WinRMFault.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "service/OVError.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ov {

namespace {

constexpr qsizetype inputPiece = 32768;
constexpr qsizetype outputCap = 12582912;
constexpr qsizetype errorHeld = 4096;
constexpr qsizetype errorExcerpt = 700;

void throwIfCancelled(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw Cancelled();
}

bool differs(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) != 0;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Whether `line` begins with `marker` as whole user-perceived characters: a
// combining mark right after the marker would change its last character.
bool beginsWith(const QString& line, const QString& marker)
{
    if (!line.startsWith(marker))
        return false;
    if (line.size() == marker.size() || marker.isEmpty())
        return true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    graphemes.setPosition(marker.size());
    return graphemes.isAtBoundary();
}

} // namespace

QByteArray DirectWinRM::run(const QByteArray& program, const QString& marker, Clock::Duration timeout,
                            std::stop_token stop, const Clock& clock) const
{
    const WinRMXML created = post(WinRMRequest::create(), stop);
    const QString shell = WinRMXML::identifier(created.shellID(), QStringLiteral("shell"));

    QString command;
    try {
        const WinRMXML started = post(WinRMRequest::command(shell), stop);
        command = WinRMXML::identifier(started.commandID(), QStringLiteral("command"));
    } catch (...) {
        close(shell, std::nullopt);
        throw;
    }

    QByteArray output;
    try {
        send(program, command, shell, stop);
        output = receive(command, shell, marker, timeout, stop, clock);
        throwIfCancelled(stop);
    } catch (...) {
        close(shell, command);
        throw;
    }
    close(shell, command);
    return output;
}

void DirectWinRM::send(const QByteArray& program, const QString& command, const QString& shell,
                       std::stop_token stop) const
{
    for (qsizetype offset = 0; offset < program.size(); offset += inputPiece) {
        throwIfCancelled(stop);
        const QByteArrayView piece = QByteArrayView(program).sliced(offset, std::min(inputPiece, program.size() - offset));
        const bool end = offset + piece.size() == program.size();
        post(WinRMRequest::send(shell, command, piece, end), stop);
    }
}

QByteArray DirectWinRM::receive(const QString& command, const QString& shell, const QString& marker,
                                Clock::Duration timeout, std::stop_token stop, const Clock& clock) const
{
    const Clock::TimePoint deadline = clock.now() + timeout;
    QByteArray output;
    QByteArray errors;
    for (;;) {
        if (clock.now() >= deadline)
            throw OVError::invalid(QStringLiteral("The Windows command timed out."));
        throwIfCancelled(stop);

        WinRMXML reply;
        try {
            reply = post(WinRMRequest::receive(shell, command), stop);
        } catch (const WinRMFault& fault) {
            if (fault.kind() == WinRMFault::Case::operationTimeout)
                continue;
            throw;
        }
        if (reply.responseCommand() && differs(*reply.responseCommand(), command))
            throw OVError::invalid(QStringLiteral("WinRM returned output for another command."));

        for (const WinRMXML::Stream& stream : reply.streams()) {
            if (stream.command && differs(*stream.command, command))
                throw OVError::invalid(QStringLiteral("WinRM returned a stream for another command."));
            QString content = stream.content;
            content.removeIf([](QChar c) { return c.isSpace(); });
            const std::optional<QByteArray> bytes = text::decodeBase64Strict(content.toUtf8());
            if (!bytes)
                throw OVError::invalid(QStringLiteral("WinRM returned an invalid output stream."));
            if (stream.name == u"stdout") {
                if (output.size() + bytes->size() > outputCap)
                    throw OVError::invalid(QStringLiteral("WinRM diagnostic output exceeded 12 MB."));
                output += *bytes;
            } else if (stream.name == u"stderr") {
                errors += bytes->left(errorHeld - errors.size());
            }
        }
        if (!reply.done())
            continue;

        if (output.contains(marker.toUtf8()))
            return output;
        const QString excerpt = QString::fromUtf8(errors.left(errorExcerpt)).trimmed();
        if (!excerpt.isEmpty())
            throw OVError::invalid(excerpt);
        const QString code = reply.exitCode() ? QString::number(*reply.exitCode()) : QStringLiteral("unknown");
        throw OVError::invalid(QStringLiteral("The Windows command returned no data (exit %1).").arg(code));
    }
}

void DirectWinRM::close(const QString& shell, const std::optional<QString>& command) const noexcept
{
    // A stop token of its own: cancelling the run must not keep the PC from
    // ending the command and deleting the shell.
    const std::stop_token unstoppable;
    if (command) {
        try {
            post(WinRMRequest::signal(shell, *command), unstoppable);
        } catch (...) {
        }
    }
    try {
        post(WinRMRequest::remove(shell), unstoppable);
    } catch (...) {
    }
}

QByteArray DirectWinRM::envelope(const QByteArray& output, const QString& marker)
{
    const QString text = QString::fromUtf8(output);
    qsizetype end = text.size();
    // From the last line back; empty lines between breaks are skipped.
    while (end > 0) {
        qsizetype start = end;
        while (start > 0 && !isLineBreak(text[start - 1]))
            --start;
        if (start < end) {
            const QString line = text.sliced(start, end - start);
            if (beginsWith(line, marker))
                return line.sliced(marker.size()).toUtf8();
        }
        end = start - 1;
    }
    throw OVError::invalid(QStringLiteral("The Windows command returned no result envelope."));
}

} // namespace ov
