#pragma once

#include "diagnostics/model/DiagnosticResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

// The one runner of external tools and the rules the Mac readers build on it.
namespace ov::LocalDiagnostics {

// Runs `executable` (an absolute path, no shell) with `arguments` and turns
// what it printed into one block: detail = the cleaned output, issue = the
// runner's notice. Never throws. Blocks the calling thread; a stop on `stop`
// kills the tool at once. `ssh` marks a /usr/bin/ssh run.
DiagnosticBlock command(const QString& title, const QString& executable, const QStringList& arguments,
                        std::stop_token stop, double timeout = 7, int lines = 500, bool ssh = false);

// One start of a tool by command(), with the limits it was given.
struct CommandStart {
    QString title;
    QString executable;
    QStringList arguments;
    double timeout = 0;
    int lines = 0;
    bool ssh = false;
};

// Sees every start of a tool while it is installed; tests use it to check
// the limits each tool runs under. Production installs none.
class ScopedCommandObserver {
public:
    explicit ScopedCommandObserver(std::function<void(const CommandStart&)> observer);
    ~ScopedCommandObserver();
    ScopedCommandObserver(const ScopedCommandObserver&) = delete;
    ScopedCommandObserver& operator=(const ScopedCommandObserver&) = delete;
};

// Where a collector finds a tool: `path` (absolute, as macOS has it) under
// `toolRoot`. Production passes "/", which leaves the path as it is; tests
// pass a folder of stand-in tools.
QString toolPath(const QString& toolRoot, const QString& path);

// The exact environment of every tool the console starts: PATH, LANG and
// LC_ALL, plus the console's SSH_AUTH_SOCK for ssh runs when it has one.
QByteArrayList childEnvironment(bool ssh = false);

// A tool block: command() of the tool found under `toolRoot`, not an ssh run.
DiagnosticBlock toolBlock(const QString& toolRoot, const QString& title, const QString& path,
                          const QStringList& arguments, std::stop_token stop, double timeout, int lines);

using RowParser = std::function<QList<QStringList>(const QString& detail)>;

// The table rule: parses rows from the block's detail and turns the block
// into a table of `columns` when that makes sense; keeps the raw detail when
// nothing parsed and the tool reported a problem.
DiagnosticBlock applyTableRule(const DiagnosticBlock& block, const QStringList& columns, const RowParser& parseRows);

// The lines of a detail: the pieces between line feeds, empty ones dropped.
QStringList detailLines(const QString& detail);

// A line cut at every run of white space, empty pieces dropped.
QStringList whitespacePieces(const QString& line);
// The same, cut at most `maxPieces` - 1 times: the last piece is the rest of
// the line after the white-space run before it ("1 0.0 /App Name" with 3
// gives "1", "0.0", "/App Name").
QStringList whitespacePieces(const QString& line, qsizetype maxPieces);

} // namespace ov::LocalDiagnostics
