/*
 * Finds out how a host can be reached and reports it as pass or fail rows. The lookup, the ping
 * and the TCP connects each run through withinLimit(), which sets a worker thread against a timer
 * and lets ProbeContinuation keep the first answer. network() takes the addresses from resolve(),
 * narrows them with preferred(), and gives runTogether() one job for each pair of check and
 * address. Each job writes a slot of its own, and the rows are built only after all jobs have
 * ended.
 */
#include "workspace/TargetProbe.h"

#include "platform/FileDescriptor.h"
#include "platform/ProcessRunner.h"

#include <QList>
#include <QStringList>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ov {

namespace {

using Address = TargetProbe::Address;

// Joins one waiting thread to two competing completers, a worker and its
// timer: the first value handed in is the answer, later ones change nothing.
// Both completers hold a reference, so whichever ends last frees it.
template <class T>
class ProbeContinuation {
public:
    void finish(T value)
    {
        {
            // The flag and the value change under one lock, so wait() cannot see finished_ set
            // while value_ is still empty.
            std::lock_guard guard(lock_);
            if (finished_)
                return;
            finished_ = true;
            value_ = std::move(value);
        }
        // Done after the lock is released, because request_stop() runs any registered callbacks on
        // this thread. It ends the timer's sleep early when the worker is first.
        settled_.request_stop();
        changed_.notify_all();
    }

    T wait()
    {
        std::unique_lock guard(lock_);
        // The predicate covers an answer that came in before the wait began, as well as spurious
        // wakeups.
        changed_.wait(guard, [this] { return finished_; });
        return *value_;
    }

    // Set once an answer is in; wakes the timer.
    std::stop_token settled() const { return settled_.get_token(); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::optional<T> value_;
    std::stop_source settled_;
};

// Runs `work` on a worker thread against a timer of `limit` on `clock`. At
// the limit the answer is `fallback` and the worker's stop token is set. A
// worker that cannot be interrupted (the resolver) is left to finish on its
// own; the others are joined, so nothing of theirs outlives the call.
template <class T>
T withinLimit(const Clock& clock, Clock::Duration limit, T fallback, std::function<T(std::stop_token)> work,
              bool leaveWorker)
{
    auto continuation = std::make_shared<ProbeContinuation<T>>();
    std::stop_source stopWorker;
    std::thread worker;
    try {
        // Everything is captured by value, since a detached worker can still be running after this
        // call has returned. `work` must not throw: an exception that leaves a thread's function
        // ends the program through std::terminate.
        worker = std::thread([continuation, work = std::move(work), stop = stopWorker.get_token()] {
            continuation->finish(work(stop));
        });
    } catch (const std::system_error&) {
        // With no thread to do the work, the fallback is returned at once, without waiting for the
        // limit.
        return fallback;
    }
    // The calling thread itself is the timer. With a limit of 2 s, an answer at 0.3 s wakes the
    // sleep and the fallback is never offered; an answer at 2.4 s comes after the fallback and is
    // ignored.
    if (clock.sleepFor(continuation->settled(), limit))
        continuation->finish(fallback);
    // Has to come before the join: connectUntilStopped() polls without a timeout and would
    // otherwise keep join() waiting.
    stopWorker.request_stop();
    if (leaveWorker)
        worker.detach();
    else
        worker.join();
    // An answer is already in on either path, from the worker or from the timer, so this does not
    // block.
    return continuation->wait();
}

// Owns a getaddrinfo() result and frees it on every return path. Copying is deleted because two
// owners would free the same list twice.
struct AddrInfoList {
    addrinfo* head = nullptr;
    AddrInfoList() = default;
    AddrInfoList(const AddrInfoList&) = delete;
    AddrInfoList& operator=(const AddrInfoList&) = delete;
    ~AddrInfoList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

// The system resolver's answer for `name`: the numeric text of each stream
// address of either family, once each, in resolver order, at most eight.
QList<Address> lookup(const QByteArray& name)
{
    QList<Address> addresses;
    // A zeroed ai_family is AF_UNSPEC, which asks for IPv4 and IPv6 alike. Naming one socket type
    // keeps the resolver from listing an address once for each type.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    AddrInfoList list;
    if (getaddrinfo(name.constData(), nullptr, &hints, &list.head) != 0 || !list.head)
        return addresses;
    // The limit counts the addresses kept, so skipped entries and duplicates do not use up a
    // place.
    for (const addrinfo* entry = list.head; entry && addresses.size() < TargetProbe::maxAddresses;
         entry = entry->ai_next) {
        if (!entry->ai_addr)
            continue;
        const int family = entry->ai_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[1025];
        // NI_NUMERICHOST formats the address itself and makes no reverse lookup. A link-local IPv6
        // address can keep its scope this way, as in fe80::1%eth0, which a later connect needs.
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const Address address{QString::fromUtf8(host), family};
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

QList<Address> resolve(const QString& name, const Clock& clock)
{
    const QByteArray bytes = name.toUtf8();
    // The resolver reads a C string and would stop at an embedded NUL, looking up only the part
    // before it.
    if (bytes.contains('\0'))
        return {};
    // The worker is detached at the limit because getaddrinfo() cannot be interrupted. A timeout
    // and an unknown name both give an empty list, so callers cannot tell them apart.
    return withinLimit<QList<Address>>(
        clock, TargetProbe::lookupLimit, {}, [bytes](std::stop_token) { return lookup(bytes); }, true);
}

// The first address of each family, in resolver order.
QList<Address> preferred(const QList<Address>& addresses)
{
    QList<Address> chosen;
    for (const Address& address : addresses) {
        const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                      [&](const Address& c) { return c.family == address.family; });
        if (!seen)
            chosen.append(address);
    }
    return chosen;
}

// One echo through the system's ping, killed and reaped by the runner when
// the timer fires first.
bool echo(const Address& address, const TargetProbe::Environment& environment)
{
    ProcessRequest request;
    request.executable = environment.pingTool;
    request.arguments = {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                         QString::number(TargetProbe::checkLimit.count())};
    if (address.family == AF_INET6)
        request.arguments.append(QStringLiteral("-6"));
    request.arguments.append(address.host);
    // The timer below ends the run; this is only the runner's own bound.
    request.timeLimit = TargetProbe::checkLimit * 4;
    request.outputCap = 4096;
    return withinLimit<bool>(
        *environment.clock, TargetProbe::checkLimit, false,
        [request](std::stop_token stop) {
            // Only a normal exit with code 0 counts as a reply; a ping that was killed, timed out
            // or cancelled counts as no answer.
            const ProcessResult result = runProcess(request, stop);
            return result.status == ProcessResult::Status::exited && result.exitCode == 0 && !result.timedOut
                && !result.cancelled;
        },
        false);
}

// A non-blocking connect that waits until it is established, refused or
// given up through `stop`.
bool connectUntilStopped(const QByteArray& host, quint16 port, std::stop_token stop)
{
    addrinfo hints{};
    // With both numeric flags getaddrinfo() only converts text and never asks the resolver, so it
    // does not block; a host name makes it fail and gives false.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    AddrInfoList list;
    if (getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &list.head) != 0 || !list.head)
        return false;
    const FileDescriptor socket(::socket(list.head->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return false;
    if (::connect(socket.get(), list.head->ai_addr, list.head->ai_addrlen) == 0)
        return true;
    // EINPROGRESS is the normal result of a non-blocking connect that is still under way; any
    // other error is final.
    if (errno != EINPROGRESS)
        return false;

    // poll() cannot watch a stop token, so a stop is turned into a readable eventfd that it can
    // watch.
    const FileDescriptor wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid())
        return false;
    // Must be declared after `wake`: it is then destroyed first, and its destructor waits for a
    // callback that is running, so the write never meets a closed descriptor. If the stop was
    // already requested, the callback runs right here and the poll returns at once.
    const std::stop_callback onStop(stop, [&wake] {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
    });
    pollfd fds[2] = {{socket.get(), POLLOUT, 0}, {wake.get(), POLLIN, 0}};
    // There is no timeout, so an attempt without any reply ends only through the stop that
    // withinLimit() requests. A signal merely restarts the poll.
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (fds[1].revents != 0)
        return false;
    // A refused connection also makes the socket ready, so readiness proves nothing. SO_ERROR is 0
    // for an established connection and holds, for example, ECONNREFUSED otherwise.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Runs every job on its own thread and waits for all of them.
void runTogether(std::vector<std::function<void()>> jobs)
{
    // The wait is in the destructor: each jthread joins when the vector goes out of scope, so this
    // function returns only after the last job.
    std::vector<std::jthread> threads;
    threads.reserve(jobs.size());
    for (auto& job : jobs) {
        try {
            threads.emplace_back(std::move(job));
        } catch (const std::system_error&) {
            // The job's result stays false.
        }
    }
}

QString dnsFailureDetail(const QString& host)
{
    return QStringLiteral("The Mac resolver could not resolve ") + host + QStringLiteral(" within the probe timeout.");
}

DetectionResult pingRow(bool answered)
{
    if (answered)
        return DetectionResult(DetectionState::pass, QStringLiteral("Received an ICMP echo reply."), QStringLiteral("Pass"));
    return DetectionResult(DetectionState::fail, QStringLiteral("No ICMP echo reply within the probe timeout."),
                           QStringLiteral("Fail"));
}

DetectionResult portRow(bool reachable, quint16 port)
{
    const QString number = QString::number(port);
    if (reachable)
        return DetectionResult(DetectionState::pass, QStringLiteral("TCP port ") + number + QStringLiteral(" is reachable."),
                               QStringLiteral("Pass"));
    return DetectionResult(DetectionState::fail,
                           QStringLiteral("No TCP connection to port ") + number + QStringLiteral(" within the probe timeout."),
                           QStringLiteral("Fail"));
}

} // namespace

const TargetProbe::Environment& TargetProbe::Environment::system()
{
    static const Environment environment;
    return environment;
}

bool TargetProbe::tcp(const QString& host, quint16 port, const Clock& clock)
{
    const QByteArray bytes = host.toUtf8();
    if (bytes.contains('\0'))
        return false;
    // The worker is joined, not detached, because the stop wakes its poll and it ends promptly.
    return withinLimit<bool>(
        clock, checkLimit, false,
        [bytes, port](std::stop_token stop) { return connectUntilStopped(bytes, port, stop); }, false);
}

TargetNetworkResults TargetProbe::network(const QString& host, quint16 sshPort, quint16 winRMPort,
                                          bool localNameFallback, const Environment& environment)
{
    const Clock& clock = *environment.clock;
    QList<Address> addresses = resolve(host, clock);
    QString nameInUse = host;
    // Only a bare label is tried again: "nas" becomes "nas.local", while a name with a dot or an
    // IPv6 literal with colons is left alone. The second lookup has a full time limit of its own.
    if (localNameFallback && addresses.isEmpty() && !host.contains(u'.') && !host.contains(u':')) {
        const QString localName = host + QStringLiteral(".local");
        QList<Address> local = resolve(localName, clock);
        if (!local.isEmpty()) {
            addresses = std::move(local);
            nameInUse = localName;
        }
    }

    TargetNetworkResults results;
    // Without an address the ping and port rows are left out, not reported as failed.
    if (addresses.isEmpty()) {
        results.resolvedHost = host;
        results.detections.insert(DetectionMethod::dns,
                                  DetectionResult(DetectionState::fail, dnsFailureDetail(host), QStringLiteral("Fail")));
        return results;
    }

    QStringList hosts;
    for (const Address& address : addresses)
        hosts.append(address.host);
    QString dnsDetail = hosts.join(QStringLiteral(", "));
    if (nameInUse != host)
        dnsDetail = nameInUse + QStringLiteral(" \u00B7 ") + dnsDetail;
    results.resolvedHost = nameInUse;
    results.detections.insert(DetectionMethod::dns, DetectionResult(DetectionState::pass, dnsDetail, QStringLiteral("Pass")));

    struct Check {
        DetectionMethod method;
        quint16 port; // 0 for the echo
    };
    // The echo has no TCP port, so it is listed by hand; the loop below adds the methods that have
    // one.
    std::vector<Check> checks{{DetectionMethod::ping, 0}};
    for (DetectionMethod method : DetectionMethod::allCases()) {
        if (!method.port())
            continue;
        // The caller's ports replace the defaults for ssh and winRMHTTPS; the other methods keep
        // their own.
        const quint16 port = method == DetectionMethod::ssh          ? sshPort
                           : method == DetectionMethod::winRMHTTPS ? winRMPort
                                                                    : *method.port();
        checks.push_back({method, port});
    }

    // Every attempt of every check runs at once; a check passes when any of
    // its attempts (one per family) did.
    const QList<Address> tested = preferred(addresses);
    // Sized in full before any job starts, because the jobs hold pointers to its elements. The
    // element type is char because std::vector<bool> packs several flags into one byte, and
    // threads writing neighbouring flags would race.
    std::vector<std::vector<char>> outcomes(checks.size(), std::vector<char>(tested.size(), 0));
    std::vector<std::function<void()>> jobs;
    for (size_t c = 0; c < checks.size(); ++c) {
        for (qsizetype a = 0; a < tested.size(); ++a) {
            char* slot = &outcomes[c][a];
            const Address address = tested[a];
            const Check check = checks[c];
            // The slot pointer and the references to environment and clock stay valid because
            // runTogether() does not return before every job has ended.
            jobs.push_back([slot, address, check, &environment, &clock] {
                *slot = check.method == DetectionMethod::ping ? echo(address, environment)
                                                              : tcp(address.host, check.port, clock);
            });
        }
    }
    runTogether(std::move(jobs));

    for (size_t c = 0; c < checks.size(); ++c) {
        // Read without a lock, since joining the threads puts their writes before this point. A
        // host that answers over IPv4 but not over IPv6 passes.
        const bool passed = std::any_of(outcomes[c].begin(), outcomes[c].end(), [](char ok) { return ok != 0; });
        results.detections.insert(checks[c].method, checks[c].method == DetectionMethod::ping
                                                        ? pingRow(passed)
                                                        : portRow(passed, checks[c].port));
    }
    return results;
}

} // namespace ov
