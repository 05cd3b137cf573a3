/*
 * Runs one scheduled-task operation by passing the bundled script's text to /bin/sh, either here
 * or over SSH, and parses the output into a snapshot. Nothing has to be installed on the target,
 * since the script travels inside the command itself.
 */
#include "collect/mac/LocalDiagnosticsScheduledTasks.h"

#include "collect/mac/CommandRunner.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/FileContents.h"
#include "service/OVError.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace ov::LocalDiagnostics {

namespace {

QString scriptText()
{
    const QString path = Bundle::main().resource(QStringLiteral("Tasks/MacScheduledTasks.sh"));
    if (!QFileInfo(path).isFile())
        throw OVError::invalid(QStringLiteral("The bundled macOS task manager is missing."));
    const QByteArray bytes = files::readWhole(path);
    // Stateless makes a character cut off at the end of the file an error, where a stateful
    // decoder would hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw PlatformError(QStringLiteral("The file “%1” could not be read as UTF-8 text.").arg(path));
    return text;
}

} // namespace

ScheduledTaskSnapshot scheduledTasks(ScheduledTaskChange change, const std::optional<ScheduledTaskTime>& time,
                                     const std::optional<MacSSHTarget>& target, std::stop_token stop,
                                     const QString& ssh)
{
    const QString title = QStringLiteral("Scheduled Tasks");
    // With `sh -c`, the word after the script becomes $0, so the operation is $1 and an hour and
    // minute, when given, are $2 and $3.
    QStringList words{QStringLiteral("/bin/sh"), QStringLiteral("-c"), scriptText(), QStringLiteral("orvane-tasks"),
                      change.rawValue()};
    if (time)
        words << QString::number(time->hour()) << QString::number(time->minute());

    // Over SSH the whole list, /bin/sh included, becomes the quoted remote line.
    const DiagnosticBlock block = target ? sshBlock(*target, title, words, stop, 25, ssh)
                                         : command(title, words.first(), words.mid(1), stop, 20, 500, false);
    // A stopped run must not be parsed, as its output may be incomplete.
    if (stop.stop_requested())
        throw Cancelled();
    return ScheduledTaskSnapshot::macOutput(block.detail, block.issue);
}

} // namespace ov::LocalDiagnostics
