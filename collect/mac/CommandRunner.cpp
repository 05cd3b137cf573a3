/*
 * Runs one external tool at a time for the calling thread and turns its exit state and output into
 * a block, then offers the parsing steps the Mac readers share. Output passes through decoding,
 * removal of control characters, the line limit and trimming, in that order, before it becomes the
 * detail. A reader then gives that block to the table rule with its own row parser, which usually
 * splits the detail with the line and white-space helpers. The installed observer is the only
 * state shared between threads, and a mutex guards it.
 */
#include "collect/mac/CommandRunner.h"

#include "platform/ProcessRunner.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace ov::LocalDiagnostics {

namespace {

// In bytes, applied by the runner before decoding. The notice in command() spells the figure out
// as 96 KB, so change both together.
constexpr qsizetype outputCap = 96 * 1024;

std::mutex observerMutex;
std::function<void(const CommandStart&)> observer;

// The observer runs with the mutex held, so calls from several threads never overlap. It must not
// create or destroy a ScopedCommandObserver itself, as that would lock the same mutex again.
void notifyObserver(const CommandStart& start)
{
    std::lock_guard lock(observerMutex);
    if (observer)
        observer(start);
}

// Drops every control character but tab and line feed (CR, NUL, ESC...).
void dropControls(QString& text)
{
    // Compacts in place: the write index never passes the read index, so no unread character is
    // overwritten. A CR LF pair ends up as a single line feed.
    QChar* chars = text.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = chars[i];
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n')
            chars[kept++] = c;
    }
    text.truncate(kept);
}

// Keeps the first `lines` pieces between line feeds; true when more followed.
bool keepLines(QString& text, qsizetype lines)
{
    qsizetype from = 0;
    for (qsizetype piece = 0; piece < lines; ++piece) {
        const qsizetype feed = text.indexOf(u'\n', from);
        if (feed < 0)
            return false;
        from = feed + 1;
    }
    // Cuts before the last feed found: "a\nb\nc" with 2 lines leaves from at 4 and keeps "a\nb".
    // With 0 lines from is still 0, and the max keeps the length from going negative.
    text.truncate(std::max<qsizetype>(from - 1, 0));
    return true;
}

} // namespace

ScopedCommandObserver::ScopedCommandObserver(std::function<void(const CommandStart&)> installed)
{
    std::lock_guard lock(observerMutex);
    observer = std::move(installed);
}

ScopedCommandObserver::~ScopedCommandObserver()
{
    // Clears the observer rather than restoring an earlier one, so these scopes do not nest.
    std::lock_guard lock(observerMutex);
    observer = nullptr;
}

QByteArrayList childEnvironment(bool ssh)
{
    QByteArrayList environment{
        QByteArrayLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin"),
        QByteArrayLiteral("LANG=C"),
        QByteArrayLiteral("LC_ALL=C"),
    };
    // ssh needs the agent of the console's session to use its keys.
    if (ssh && qEnvironmentVariableIsSet("SSH_AUTH_SOCK"))
        environment << QByteArrayLiteral("SSH_AUTH_SOCK=") + qgetenv("SSH_AUTH_SOCK");
    return environment;
}

DiagnosticBlock command(const QString& title, const QString& executable, const QStringList& arguments,
                        std::stop_token stop, double timeout, int lines, bool ssh)
{
    DiagnosticBlock block;
    block.title = title;
    const QString cancelled = QStringLiteral("Scan cancelled.");
    // Checked before the observer is told, so a scan that is already cancelled does not show up as
    // a start.
    if (stop.stop_requested()) {
        block.issue = cancelled;
        return block;
    }

    notifyObserver({title, executable, arguments, timeout, lines, ssh});
    ProcessRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = childEnvironment(ssh);
    request.timeLimit = std::chrono::duration<double>(timeout);
    request.outputCap = outputCap;
    const ProcessResult result = runProcess(request, std::move(stop));

    switch (result.status) {
    case ProcessResult::Status::notStarted:
        block.issue = cancelled;
        return block;
    case ProcessResult::Status::launchFailed:
    case ProcessResult::Status::readFailed:
        block.issue = result.error;
        return block;
    // A killed or failed tool may still have printed something useful, so both go on to the output
    // below.
    case ProcessResult::Status::exited:
    case ProcessResult::Status::signalled:
        break;
    }

    // Invalid sequences, one cut by the byte cap too, become U+FFFD.
    QString text = QString::fromUtf8(result.output);
    dropControls(text);
    const bool moreLines = keepLines(text, std::max(lines, 0));
    text = text.trimmed();
    // The detail stays unset rather than empty, and callers rely on that to tell that nothing was
    // printed.
    if (!text.isEmpty())
        block.detail = text;

    // The first match wins: an interruption hides the exit status, and a failure hides the notice
    // about shortened output. That last notice comes with a usable detail, so an issue alone does
    // not mean the tool failed.
    if (result.status == ProcessResult::Status::signalled) {
        block.issue = QStringLiteral("The diagnostic was interrupted or exceeded its time limit.");
    } else if (result.exitCode != 0) {
        // ssh itself exits with 255 on its own errors; other values come from the remote command.
        if (ssh && result.exitCode == 255)
            block.issue = QStringLiteral("SSH could not connect to the configured Mac.");
        else
            block.issue = QStringLiteral("macOS returned status %1.").arg(result.exitCode);
    } else if (result.outputCut || moreLines) {
        block.issue = QStringLiteral("Showing the first %1 lines or 96 KB.").arg(lines);
    }
    return block;
}

QString toolPath(const QString& toolRoot, const QString& path)
{
    QString root = toolRoot;
    // Both "/tools" and "/tools/" give "/tools/usr/bin/log", and "/" shrinks to nothing so that
    // the path stays as it is.
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + path;
}

DiagnosticBlock toolBlock(const QString& toolRoot, const QString& title, const QString& path,
                          const QStringList& arguments, std::stop_token stop, double timeout, int lines)
{
    return command(title, toolPath(toolRoot, path), arguments, std::move(stop), timeout, lines, false);
}

DiagnosticBlock applyTableRule(const DiagnosticBlock& block, const QStringList& columns, const RowParser& parseRows)
{
    if (!block.detail)
        return block;
    const QList<QStringList> rows = parseRows(*block.detail);
    // Without an issue, an empty result still becomes a table with no rows, and the raw detail is
    // kept beside it.
    if (rows.isEmpty() && block.issue)
        return block;
    DiagnosticBlock result;
    result.title = block.title;
    result.fields = block.fields;
    if (rows.isEmpty())
        result.detail = block.detail;
    result.issue = block.issue;
    result.table = DiagnosticTable{columns, rows};
    return result;
}

QStringList detailLines(const QString& detail)
{
    return detail.split(u'\n', Qt::SkipEmptyParts);
}

QStringList whitespacePieces(const QString& line)
{
    return whitespacePieces(line, std::numeric_limits<qsizetype>::max());
}

QStringList whitespacePieces(const QString& line, qsizetype maxPieces)
{
    QStringList pieces;
    qsizetype start = -1;
    // Runs one step past the end and treats that position as a space, so a piece that reaches the
    // end of the line is added too.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line.at(i).isSpace();
        if (!space && start < 0) {
            start = i;
            if (pieces.size() + 1 >= maxPieces) {
                pieces << line.mid(start);
                return pieces;
            }
        } else if (space && start >= 0) {
            pieces << line.mid(start, i - start);
            start = -1;
        }
    }
    return pieces;
}

} // namespace ov::LocalDiagnostics
