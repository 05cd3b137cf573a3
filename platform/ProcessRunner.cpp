#include "platform/ProcessRunner.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t readSize = 8192;
// How long a pipe held open by an escaped grandchild is still read once the
// child itself has been reaped.
constexpr auto drainAfterReap = 1s;
// Without a process descriptor the loop looks for the child's exit this often.
constexpr auto reapPollInterval = 20ms;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// C strings for argv and envp; refuses texts with an embedded NUL, which
// would silently cut the argument short.
class CStrings {
public:
    bool add(QByteArray bytes)
    {
        if (bytes.contains('\0'))
            return false;
        storage_.push_back(std::move(bytes));
        return true;
    }
    char* const* pointers()
    {
        pointers_.clear();
        for (QByteArray& s : storage_)
            pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
};

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or an errno value.
    int prepare(int outputFd)
    {
        int rc = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
        if (rc == 0)
            rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Whatever a library opened without close-on-exec stays out of the child too.
        if (rc == 0)
            rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        if (rc != 0)
            return rc;

        // Ignored signals and a blocked mask would otherwise pass into the
        // child (a tool that ignores SIGPIPE never stops writing).
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig = 1; sig < 32; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                sigaddset(&defaults, sig);
        }
        sigset_t mask;
        sigemptyset(&mask);
        rc = posix_spawnattr_setsigdefault(&attributes, &defaults);
        if (rc == 0)
            rc = posix_spawnattr_setsigmask(&attributes, &mask);
        if (rc == 0)
            rc = posix_spawnattr_setpgroup(&attributes, 0);
        if (rc == 0)
            rc = posix_spawnattr_setflags(&attributes,
                                          POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        return rc;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

void killGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    // Also the child itself, in case it moved to another group.
    ::kill(pid, SIGKILL);
}

// Waits for the child without a time bound; used once it has been killed.
// Empty when the status could not be had.
std::optional<int> reapBlocking(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    return status;
}

int pollTimeout(std::optional<Clock::time_point> until, Clock::time_point now)
{
    if (!until)
        return -1;
    if (*until <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    return int(std::min<long long>(ms, INT_MAX));
}

Clock::duration limitDuration(std::chrono::duration<double> limit)
{
    const double seconds = limit.count();
    if (!(seconds > 0)) // also NaN
        return Clock::duration::zero();
    // About 30 years: far beyond any run, and far from overflowing the clock.
    constexpr double longest = 1e9;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, longest)));
}

void fillStatus(ProcessResult& result, int status)
{
    if (WIFSIGNALED(status)) {
        result.status = ProcessResult::Status::signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.status = ProcessResult::Status::exited;
        result.exitCode = WEXITSTATUS(status);
    }
}

} // namespace

QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU form: returns a pointer to the text, which may not be `buffer`.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

ProcessResult runProcess(const ProcessRequest& request, std::stop_token stop)
{
    ProcessResult result;
    if (stop.stop_requested())
        return result;

    const auto launchFailed = [&](QString error) {
        result.status = ProcessResult::Status::launchFailed;
        result.error = std::move(error);
        return result;
    };

    const QByteArray path = QFile::encodeName(request.executable);
    CStrings argv;
    CStrings envp;
    bool clean = argv.add(path);
    for (const QString& argument : request.arguments)
        clean = clean && argv.add(QFile::encodeName(argument));
    for (const QByteArray& entry : request.environment)
        clean = clean && envp.add(entry);
    if (!clean)
        return launchFailed(QStringLiteral("The command holds a NUL character and was not started."));

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return launchFailed(systemErrorText(errno));
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);

    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return launchFailed(systemErrorText(errno));
    const int wakeFd = wake.get();
    // Declared after `wake`, so it is gone (and no callback is running) before
    // the descriptor closes.
    const std::stop_callback onStop(stop, [wakeFd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    });

    SpawnSetup setup;
    if (const int rc = setup.prepare(writeEnd.get()); rc != 0)
        return launchFailed(systemErrorText(rc));

    // Cancelled while setting up: start nothing.
    if (stop.stop_requested())
        return result;
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                      argv.pointers(), envp.pointers());
    if (spawned != 0)
        return launchFailed(systemErrorText(spawned));
    writeEnd.reset();

    // Readable once the child has exited, so the loop wakes for the exit even
    // while a grandchild keeps the pipe open.
    Fd exitFd(int(::syscall(SYS_pidfd_open, pid, 0)));

    const Clock::time_point deadline = Clock::now() + limitDuration(request.timeLimit);
    std::optional<Clock::time_point> drainUntil;
    bool reaped = false;
    bool killed = false;
    std::optional<int> waitStatus;
    std::array<char, readSize> buffer;

    const auto tryReap = [&] {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            waitStatus = status;
            drainUntil = Clock::now() + drainAfterReap;
        } else if (r < 0 && errno == ECHILD) {
            // Someone else reaped it: its status is lost.
            reaped = true;
            drainUntil = Clock::now();
        }
    };
    const auto cancel = [&] {
        result.cancelled = true;
        if (!reaped && !killed) {
            killGroup(pid);
            killed = true;
        }
    };

    while (readEnd.valid() || !reaped) {
        const Clock::time_point now = Clock::now();
        if (!reaped && !killed && now >= deadline) {
            killGroup(pid);
            killed = true;
            result.timedOut = true;
        }
        if (reaped && readEnd.valid() && now >= *drainUntil) {
            readEnd.reset();
            break;
        }

        std::optional<Clock::time_point> until;
        const auto earliest = [&](Clock::time_point t) { until = until ? std::min(*until, t) : t; };
        if (!reaped && !killed)
            earliest(deadline);
        if (reaped)
            earliest(*drainUntil);
        if (!reaped && !exitFd.valid())
            earliest(now + reapPollInterval);

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        const auto watch = [&](int fd) -> pollfd* {
            fds[count] = pollfd{fd, POLLIN, 0};
            return &fds[count++];
        };
        pollfd* wakeEntry = watch(wakeFd);
        pollfd* pipeEntry = readEnd.valid() ? watch(readEnd.get()) : nullptr;
        pollfd* exitEntry = (!reaped && exitFd.valid()) ? watch(exitFd.get()) : nullptr;

        if (::poll(fds.data(), count, pollTimeout(until, now)) < 0) {
            if (errno == EINTR)
                continue;
            result.error = systemErrorText(errno);
            break;
        }

        if (wakeEntry->revents != 0) {
            cancel();
            break;
        }
        if (pipeEntry && pipeEntry->revents != 0) {
            const ssize_t n = ::read(readEnd.get(), buffer.data(), buffer.size());
            if (n > 0) {
                const qsizetype room = std::max<qsizetype>(0, request.outputCap - result.output.size());
                if (n > room)
                    result.outputCut = true;
                result.output.append(buffer.data(), std::min<qsizetype>(n, room));
            } else if (n == 0) {
                readEnd.reset();
            } else if (errno != EINTR && errno != EAGAIN) {
                result.error = systemErrorText(errno);
                break;
            }
            if (stop.stop_requested()) {
                cancel();
                break;
            }
        }
        if (!reaped && (!exitFd.valid() || (exitEntry && exitEntry->revents != 0) || !readEnd.valid()))
            tryReap();
    }

    if (!result.error.isEmpty()) {
        // A failed read or wait: the output is not trusted.
        if (!reaped) {
            killGroup(pid);
            reapBlocking(pid);
        }
        result.status = ProcessResult::Status::readFailed;
        result.output.clear();
        return result;
    }
    if (!reaped)
        waitStatus = reapBlocking(pid);
    if (!waitStatus) {
        result.status = ProcessResult::Status::readFailed;
        result.error = systemErrorText(ECHILD);
        result.output.clear();
        return result;
    }
    fillStatus(result, *waitStatus);
    return result;
}

} // namespace ov
