#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stop_token>

namespace ov {

// One child process to run. It is started directly by path (never through a
// shell, never with a PATH search) in a process group of its own, with
// exactly `environment`, standard input from /dev/null, standard output and
// standard error on one pipe, and no other descriptor of ours.
struct ProcessRequest {
    QString executable;
    // argv[1...]; argv[0] is the executable path.
    QStringList arguments;
    // Exactly these "NAME=value" entries; nothing is inherited.
    QByteArrayList environment;
    // At the limit the whole process group is killed.
    std::chrono::duration<double> timeLimit = std::chrono::seconds(7);
    // Bytes kept of the output; the rest is still read, so the child never
    // blocks on a full pipe.
    qsizetype outputCap = 98304;
};

struct ProcessResult {
    enum class Status {
        notStarted,   // the stop token was already set; nothing was started
        launchFailed, // `error` says why
        readFailed,   // `error` says why; the child was killed and reaped
        exited,       // `exitCode` holds the status
        signalled,    // `signal` holds the signal that ended the child
    };

    Status status = Status::notStarted;
    int exitCode = 0;
    int signal = 0;
    // The time limit was reached, or the stop token set, while the child ran;
    // its process group was sent SIGKILL.
    bool timedOut = false;
    bool cancelled = false;
    QByteArray output;
    // More output arrived than `outputCap` allowed.
    bool outputCut = false;
    // The system's description of a launch or read failure.
    QString error;
};

// Runs the child and blocks until it has been reaped and its pipe closed.
// Setting `stop` ends the run at once: the group is killed and reaped and
// the output read so far is returned. Once the child has been reaped, what
// is left in the pipe (held open by a grandchild that left the group) is read
// for at most one second. Safe to call from several threads at once.
ProcessResult runProcess(const ProcessRequest& request, std::stop_token stop);

// The system's text for an errno value.
QString systemErrorText(int error);

} // namespace ov
