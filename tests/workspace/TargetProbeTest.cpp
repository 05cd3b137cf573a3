#include "workspace/TargetProbe.h"

#include "ProbeNamespace.h"
#include "support/TestSupport.h"
#include "support/ToolRoot.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ov;
using namespace std::chrono_literals;

namespace {

const QString pingPath = QStringLiteral("/usr/bin/ping");

// What the system resolver answers for `name`, as the probe asks it: the
// oracle for "resolver order".
QList<TargetProbe::Address> resolverAnswer(const char* name)
{
    QList<TargetProbe::Address> answer;
    addrinfo hints{};
    // Without a socket type the resolver may list the same address once for each type, which would
    // add duplicates to the expected list.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0)
        return answer;
    for (addrinfo* e = list; e; e = e->ai_next) {
        char host[1025];
        // Asks for the numeric form, so no reverse lookup takes place; an entry that cannot be
        // converted is left out.
        if (getnameinfo(e->ai_addr, e->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            answer.append({QString::fromUtf8(host), e->ai_addr->sa_family});
    }
    freeaddrinfo(list);
    return answer;
}

// Points into the given list, so the list has to outlive the pointer; the result is null when no
// address has this family.
const TargetProbe::Address* firstOf(const QList<TargetProbe::Address>& addresses, int family)
{
    for (const auto& address : addresses) {
        if (address.family == family)
            return &address;
    }
    return nullptr;
}

QStringList hostTexts(const QList<TargetProbe::Address>& addresses)
{
    QStringList texts;
    for (const auto& address : addresses)
        texts.append(address.host);
    return texts;
}

// The ASSERT leaves this helper alone, so after a missing row the calling test goes on with its
// next check. The trace names the method, because several calls in a row would otherwise give
// failures that look alike.
void expectRow(const TargetNetworkResults& results, DetectionMethod method, DetectionState state, const QString& detail)
{
    SCOPED_TRACE(method.rawValue().toStdString());
    const auto row = results[method];
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, state);
    EXPECT_EQ(row->detail, detail);
    EXPECT_EQ(row->text, state == DetectionState::pass ? QStringLiteral("Pass") : QStringLiteral("Fail"));
}

QString portPass(int port)
{
    return QStringLiteral("TCP port %1 is reachable.").arg(port);
}

// The same sentence is expected for a refused connection and for one that ran into the time limit,
// so the text does not tell the two apart.
QString portFail(int port)
{
    return QStringLiteral("No TCP connection to port %1 within the probe timeout.").arg(port);
}

QString dnsFail(const QString& host)
{
    return QStringLiteral("The Mac resolver could not resolve ") + host + QStringLiteral(" within the probe timeout.");
}

const QString echoPass = QStringLiteral("Received an ICMP echo reply.");
const QString echoFail = QStringLiteral("No ICMP echo reply within the probe timeout.");

// The probe on its own thread, for tests that drive a manual clock.
class ProbeRun {
public:
    // The arguments are copied into the task, but an Environment holds its clock as a pointer, so
    // the clock must outlive the run. Types are deduced from the call, which is why callers write
    // quint16(22) and not a plain number. Trailing arguments may be left out and then take the
    // defaults of TargetProbe::network.
    template <class... Args>
    explicit ProbeRun(Args... args)
        : result_(std::async(std::launch::async, [=] { return TargetProbe::network(args...); }))
    {
    }
    // A wait of zero only asks for the current state and does not block.
    bool finished() { return result_.wait_for(0s) == std::future_status::ready; }
    // Waits for the result; a watchdog turns a probe that hangs on the
    // manual clock into a failure instead of a hung test.
    TargetNetworkResults result(ManualClock& clock)
    {
        // This is real time and does not depend on the manual clock.
        if (result_.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the probe did not finish without the clock";
            // Lets the pending timers fire, so that get() below can return after the failure has
            // been recorded.
            clock.advance(1h);
        }
        // A future gives up its value once, so call result() a single time for each run.
        return result_.get();
    }

private:
    // Comes from std::async, so its destructor blocks until the probe has ended. Declare a run
    // after the clock and the servers it uses, so that it is destroyed before them.
    std::future<TargetNetworkResults> result_;
};

// A name server on 127.0.0.1:53 that holds every query until released, then
// answers A queries with 127.0.0.1 and the others with no records.
class HeldNameServer {
public:
    // The thread starts only after a successful bind; the destructor uses the same flag to decide
    // whether there is a thread to wake and join.
    HeldNameServer()
    {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        EXPECT_TRUE(bound_) << "cannot bind the name server";
        if (bound_)
            thread_ = std::thread([this] { serve(); });
    }

    ~HeldNameServer()
    {
        {
            // Set under the lock and before the wake-up packet, so the thread sees the flag when
            // its receive call returns.
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        if (bound_) {
            // Wakes the receive call.
            sockaddr_in self{};
            // The socket sends an empty datagram to its own address. The loop tests stopping_
            // before the size, so this packet ends it instead of being skipped as too short.
            socklen_t length = sizeof self;
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&self), &length);
            ::sendto(socket_, "", 0, 0, reinterpret_cast<sockaddr*>(&self), length);
            thread_.join();
        }
        // Closed after the join, so the thread never receives on a closed descriptor.
        if (socket_ >= 0)
            ::close(socket_);
    }

    // The predicate also covers a query that came in before this call; without it the notification
    // would be missed and the wait would not end.
    void waitForQuery()
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return queries_ > 0; });
    }

    // Setting the flag and answering the held queries happen under one lock. A query is therefore
    // either already in held_ and answered here, or handled afterwards by serve(), which sees the
    // flag and answers at once.
    void release()
    {
        std::lock_guard guard(lock_);
        released_ = true;
        for (const auto& [query, from] : held_)
            answer(query, from);
        held_.clear();
    }

private:
    void serve()
    {
        for (;;) {
            char buffer[512];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // Receives without holding the lock, since waitForQuery() and release() need it while
            // this call blocks.
            const ssize_t size = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            std::lock_guard guard(lock_);
            if (stopping_)
                return;
            // A DNS header has 12 bytes; answer() relies on this minimum when it copies the id and
            // starts reading at offset 12.
            if (size < 12)
                continue;
            ++queries_;
            changed_.notify_all();
            // Copies the bytes, because the buffer is used again for the next packet while a held
            // query waits.
            const QByteArray query(buffer, size);
            if (released_)
                answer(query, from);
            else
                held_.append({query, from});
        }
    }

    // Both callers hold lock_. The question is copied into the reply, so its end has to be found
    // first.
    void answer(const QByteArray& query, const sockaddr_in& to)
    {
        // Steps over the name label by label: a length byte, then that many characters. For
        // "slow.test" this goes 12, 17, 22, where the zero byte ends the name.
        qsizetype end = 12;
        while (end < query.size() && query[end] != 0)
            end += quint8(query[end]) + 1;
        // Adds the zero byte, two bytes of type and two of class. In the example end becomes 27,
        // and the type is at offsets 23 and 24.
        end += 5;
        // A question cut short is dropped without a reply, which also keeps the two reads below
        // inside the query.
        if (end > query.size())
            return;
        const bool isA = query[end - 4] == 0 && query[end - 3] == 1;
        // The header again has 12 bytes: 2 for the id of the query, 5 fixed, 1 for the number of
        // answers and 4 zeros. Whatever followed the question in the query is not repeated.
        QByteArray reply = query.left(2) + QByteArray("\x81\x80\x00\x01\x00", 5) + char(isA ? 1 : 0)
                         + QByteArray(4, '\0') + query.mid(12, end - 12);
        // The length is given explicitly because the bytes contain zeros, at which a plain C
        // string would end.
        if (isA)
            reply += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
        ::sendto(socket_, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int socket_ = -1;
    bool bound_ = false;
    std::thread thread_;
    // Guards queries_, released_, stopping_ and held_, which the server thread shares with the
    // test thread.
    std::mutex lock_;
    std::condition_variable changed_;
    int queries_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    QList<std::pair<QByteArray, sockaddr_in>> held_;
};

} // namespace

TEST(TargetProbeTest, ReachableAndClosedPorts)
{
    OV_IN_PROBE_NAMESPACE();
    test::setHosts("127.0.0.1 pc01.test\n::1 pc01.test\n");
    test::Listener ssh(QStringLiteral("127.0.0.1"), 2222);
    test::Listener sshOnDefaultPort(QStringLiteral("127.0.0.1"), 22);
    // This port is open on IPv6 alone and the others of this host on IPv4 alone, so a port has to
    // pass when just one of the two families answers.
    test::Listener winRMHTTP(QStringLiteral("::1"), 5985);
    test::Listener winRMHTTPSOnDefaultPort(QStringLiteral("::1"), 5986);
    test::Listener winRMHTTPS(QStringLiteral("127.0.0.1"), 8443);
    test::Listener rpc(QStringLiteral("127.0.0.1"), 135);

    const TargetNetworkResults results = TargetProbe::network(QStringLiteral("pc01.test"), 2222, 8443);

    EXPECT_EQ(results.resolvedHost, QStringLiteral("pc01.test"));
    // The rows are dns, ping, ssh, both WinRM ports, rpc and smb.
    EXPECT_EQ(results.detections.size(), 7);
    expectRow(results, DetectionMethod::dns, DetectionState::pass, hostTexts(resolverAnswer("pc01.test")).join(", "));
    expectRow(results, DetectionMethod::ping, DetectionState::pass, echoPass);
    expectRow(results, DetectionMethod::ssh, DetectionState::pass, portPass(2222));
    expectRow(results, DetectionMethod::winRMHTTP, DetectionState::pass, portPass(5985));
    expectRow(results, DetectionMethod::winRMHTTPS, DetectionState::pass, portPass(8443));
    expectRow(results, DetectionMethod::rpc, DetectionState::pass, portPass(135));
    expectRow(results, DetectionMethod::smb, DetectionState::fail, portFail(445));
    // These three methods are not part of the network probe, and their rows must be absent, not
    // failed.
    for (DetectionMethod method : {DetectionMethod::sshAuth, DetectionMethod::management, DetectionMethod::agent})
        EXPECT_FALSE(results[method]) << method.rawValue().toStdString();

    // The ports come from the caller: nothing listens on 2222 or 8443 here.
    const TargetNetworkResults defaults = TargetProbe::network(QStringLiteral("::1"), 2222);
    expectRow(defaults, DetectionMethod::dns, DetectionState::pass, QStringLiteral("::1"));
    expectRow(defaults, DetectionMethod::ssh, DetectionState::fail, portFail(2222));
    expectRow(defaults, DetectionMethod::winRMHTTPS, DetectionState::pass, portPass(5986));
}

TEST(TargetProbeTest, OnlyTheFirstAddressOfEachFamilyIsTested)
{
    OV_IN_PROBE_NAMESPACE();
    test::setHosts("127.0.0.2 multi.test\n127.0.0.3 multi.test\n::1 multi.test\n127.0.0.4 multi.test\n::2 multi.test\n");
    // The order is up to the resolver, so which address counts as the first of its family is read
    // from its answer and not from the hosts text.
    const QList<TargetProbe::Address> answer = resolverAnswer("multi.test");
    ASSERT_EQ(answer.size(), 5);
    const TargetProbe::Address first4 = *firstOf(answer, AF_INET);
    const TargetProbe::Address first6 = *firstOf(answer, AF_INET6);

    std::vector<std::unique_ptr<test::Listener>> listeners;
    for (const auto& address : answer) {
        // A pass for rpc then shows that a first address was tried, and a fail for smb shows that
        // the three others were left alone.
        const bool first = address == first4 || address == first6;
        // rpc only on the first ones, smb only on the others.
        listeners.push_back(std::make_unique<test::Listener>(address.host, first ? 135 : 445));
    }
    listeners.push_back(std::make_unique<test::Listener>(first6.host, 5985));

    // Only the IPv6 echo is answered.
    test::ToolRoot tools;
    // Exit status 0 stands for a reply and 1 for none. The IPv6 call differs by the extra "-6",
    // and one answered family is enough for the ping row to pass.
    tools.addTool(pingPath, {"-n", "-c", "1", "-W", "2", "-6", first6.host}, "", 0);
    tools.addTool(pingPath, {"-n", "-c", "1", "-W", "2", first4.host}, "", 1);
    TargetProbe::Environment environment;
    environment.pingTool = tools.file(pingPath);

    const TargetNetworkResults results = TargetProbe::network(QStringLiteral("multi.test"), 22, 5986, false, environment);

    expectRow(results, DetectionMethod::dns, DetectionState::pass, hostTexts(answer).join(", "));
    expectRow(results, DetectionMethod::ping, DetectionState::pass, echoPass);
    expectRow(results, DetectionMethod::rpc, DetectionState::pass, portPass(135));
    expectRow(results, DetectionMethod::smb, DetectionState::fail, portFail(445));
    expectRow(results, DetectionMethod::winRMHTTP, DetectionState::pass, portPass(5985));

    // The echo tool got the numeric texts, one run per family, never the name.
    const QList<QStringList> calls = tools.calls(pingPath);
    ASSERT_EQ(calls.size(), 2);
    // Compared as a set, since either family may be started first.
    QSet<QString> targets{calls[0].last(), calls[1].last()};
    EXPECT_EQ(targets, (QSet<QString>{first4.host, first6.host}));
}

TEST(TargetProbeTest, AtMostEightAddressesEachOnce)
{
    OV_IN_PROBE_NAMESPACE();
    QByteArray hosts;
    // Gives ten different addresses, and the line after the loop repeats the first. Of these
    // eleven entries, eight may remain.
    for (int i = 1; i <= 10; ++i)
        hosts += "127.0.1." + QByteArray::number(i) + " ten.test\n";
    hosts += "127.0.1.1 ten.test\n";
    test::setHosts(hosts);
    test::ToolRoot tools;
    tools.addTool(pingPath, "", 1);
    TargetProbe::Environment environment;
    environment.pingTool = tools.file(pingPath);

    const TargetNetworkResults results = TargetProbe::network(QStringLiteral("ten.test"), 22, 5986, false, environment);

    QStringList expected;
    for (const QString& host : hostTexts(resolverAnswer("ten.test"))) {
        // Duplicates do not count towards the eight, so a repeated address cannot push out a new
        // one.
        if (!expected.contains(host) && expected.size() < 8)
            expected.append(host);
    }
    ASSERT_EQ(expected.size(), 8);
    expectRow(results, DetectionMethod::dns, DetectionState::pass, expected.join(", "));
    // All the addresses are IPv4, so one echo run covers the only family present.
    EXPECT_EQ(tools.calls(pingPath).size(), 1);
}

TEST(TargetProbeTest, UnresolvableNameGivesOnlyTheDnsRow)
{
    OV_IN_PROBE_NAMESPACE();
    // The retry never applies to a name with a dot or a colon.
    test::setHosts("127.0.0.1 nowhere.test.local\n127.0.0.1 printer.local\n");
    test::ToolRoot tools;
    TargetProbe::Environment environment;
    environment.pingTool = tools.file(pingPath);

    for (const char* host : {"nowhere.test", "fe80::zz", "printer"}) {
        SCOPED_TRACE(host);
        // "printer" has an entry with ".local" but runs with the retry switched off; the two
        // others allow the retry but contain a dot or a colon. A retry made by mistake for
        // "printer" or "nowhere.test" would find its entry and add more rows.
        const bool retry = QByteArray(host) != "printer";
        const TargetNetworkResults results =
            TargetProbe::network(QString::fromUtf8(host), 22, 5986, retry, environment);
        EXPECT_EQ(results.resolvedHost, QString::fromUtf8(host));
        EXPECT_EQ(results.detections.size(), 1);
        expectRow(results, DetectionMethod::dns, DetectionState::fail, dnsFail(QString::fromUtf8(host)));
    }
    // With no address there is nothing to ping, so the tool must not have been started at all.
    EXPECT_TRUE(tools.calls(pingPath).isEmpty());
}

TEST(TargetProbeTest, LocalNameRetry)
{
    OV_IN_PROBE_NAMESPACE();
    test::setHosts("127.0.0.1 printer.local\n");
    test::Listener smb(QStringLiteral("127.0.0.1"), 445);

    const TargetNetworkResults results = TargetProbe::network(QStringLiteral("printer"), 22, 5986, true);
    // Reports the name that did resolve, and the dns detail puts it before the addresses because
    // it is not the name that was asked for.
    EXPECT_EQ(results.resolvedHost, QStringLiteral("printer.local"));
    expectRow(results, DetectionMethod::dns, DetectionState::pass, QStringLiteral("printer.local \u00B7 127.0.0.1"));
    expectRow(results, DetectionMethod::ping, DetectionState::pass, echoPass);
    expectRow(results, DetectionMethod::smb, DetectionState::pass, portPass(445));

    // When the ".local" name is missing too, the message names what was asked.
    const TargetNetworkResults missing = TargetProbe::network(QStringLiteral("scanner"), 22, 5986, true);
    EXPECT_EQ(missing.resolvedHost, QStringLiteral("scanner"));
    EXPECT_EQ(missing.detections.size(), 1);
    expectRow(missing, DetectionMethod::dns, DetectionState::fail, dnsFail(QStringLiteral("scanner")));
}

TEST(TargetProbeTest, ChecksWithoutAnswerFailAtTheLimit)
{
    OV_IN_PROBE_NAMESPACE();
    std::vector<std::unique_ptr<test::Listener>> silent;
    // One listener for each checked port, so that all five connection attempts stay pending until
    // their timers fire.
    for (quint16 port : {22, 5985, 5986, 135, 445})
        silent.push_back(std::make_unique<test::Listener>(QStringLiteral("127.0.0.1"), port, true));
    test::ToolRoot tools;
    // The stand-in echo tool hands its process id over a pipe, then never ends.
    const QString pidPipe = tools.path() + QStringLiteral("/ping.pid");
    // The exec replaces the shell, so the id written by echo belongs to the process that stays
    // alive and has to be killed.
    tools.addScript(pingPath, "echo $$ > " + test::ToolRoot::quoted(pidPipe) + "\nexec /bin/sleep 600\n");
    // The pipe is made before the probe starts; otherwise the redirection in the script would
    // create an ordinary file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pidPipe).constData(), 0600), 0);
    ManualClock clock;
    TargetProbe::Environment environment;
    environment.clock = &clock;
    environment.pingTool = tools.file(pingPath);

    ProbeRun run(QStringLiteral("127.0.0.1"), quint16(22), quint16(5986), false, environment);
    QFile pid(pidPipe);
    // Opening a pipe for reading blocks until the script opens it for writing, so past this line
    // the tool is known to run.
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t child = pid.readLine().trimmed().toInt();
    ASSERT_GT(child, 0);
    // One echo and five connection attempts wait on their timers; the name
    // phase had only one.
    clock.waitForSleepers(6);
    // One millisecond short of the limit, nothing may have ended: all six timers still wait. The
    // last millisecond below must then finish all the checks together.
    clock.advance(TargetProbe::checkLimit - 1ms);
    EXPECT_EQ(clock.sleepers(), 6);
    EXPECT_FALSE(run.finished());
    clock.advance(1ms);
    const TargetNetworkResults results = run.result(clock);

    expectRow(results, DetectionMethod::dns, DetectionState::pass, QStringLiteral("127.0.0.1"));
    expectRow(results, DetectionMethod::ping, DetectionState::fail, echoFail);
    const std::pair<DetectionMethod, int> ports[] = {{DetectionMethod::ssh, 22},
                                                     {DetectionMethod::winRMHTTP, 5985},
                                                     {DetectionMethod::winRMHTTPS, 5986},
                                                     {DetectionMethod::rpc, 135},
                                                     {DetectionMethod::smb, 445}};
    for (const auto& [method, port] : ports)
        expectRow(results, method, DetectionState::fail, portFail(port));

    // The echo tool was killed and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(TargetProbeTest, RefusalsFailBeforeTheTimer)
{
    OV_IN_PROBE_NAMESPACE();
    ManualClock clock;
    TargetProbe::Environment environment;
    environment.clock = &clock;

    // No route to this address: the real echo tool and every connection
    // attempt give up at once, and the clock never moves.
    ProbeRun unreachable(QStringLiteral("fd00::1"), quint16(22), quint16(5986), false, environment);
    // The clock is not advanced, so a check that waited for its timer would be caught by the
    // watchdog in result().
    TargetNetworkResults results = unreachable.result(clock);
    expectRow(results, DetectionMethod::dns, DetectionState::pass, QStringLiteral("fd00::1"));
    expectRow(results, DetectionMethod::ping, DetectionState::fail, echoFail);
    expectRow(results, DetectionMethod::winRMHTTPS, DetectionState::fail, portFail(5986));

    // A closed port is refused at once; a missing echo tool fails at launch.
    environment.pingTool = QStringLiteral("/nonexistent/ping");
    // Each run has its own copy of the environment, so changing the tool path affects this run and
    // not the one before.
    ProbeRun refused(QStringLiteral("127.0.0.1"), quint16(22), quint16(5986), false, environment);
    results = refused.result(clock);
    expectRow(results, DetectionMethod::ping, DetectionState::fail, echoFail);
    expectRow(results, DetectionMethod::ssh, DetectionState::fail, portFail(22));
    EXPECT_EQ(results.detections.size(), 7);
}

TEST(TargetProbeTest, SingleConnectionAttempts)
{
    OV_IN_PROBE_NAMESPACE();
    // Both loopback addresses accept on 5985, so the failure for "localhost" below cannot come
    // from a closed port.
    test::Listener open4(QStringLiteral("127.0.0.1"), 5985);
    test::Listener open6(QStringLiteral("::1"), 5985);
    EXPECT_TRUE(TargetProbe::tcp(QStringLiteral("127.0.0.1"), 5985));
    EXPECT_TRUE(TargetProbe::tcp(QStringLiteral("::1"), 5985));
    EXPECT_FALSE(TargetProbe::tcp(QStringLiteral("127.0.0.1"), 5986));
    // Only numeric addresses: a name is never looked up.
    EXPECT_FALSE(TargetProbe::tcp(QStringLiteral("localhost"), 5985));
    EXPECT_FALSE(TargetProbe::tcp(QString(), 5985));
}

TEST(TargetProbeTest, LateResolverAnswerIsIgnored)
{
    OV_IN_PROBE_NAMESPACE();
    HeldNameServer nameServer;
    ManualClock clock;
    TargetProbe::Environment environment;
    environment.clock = &clock;

    ProbeRun slow(QStringLiteral("slow.test"), quint16(22), quint16(5986), true, environment);
    // Both waits are needed before the clock moves: the query must have reached the server, and
    // the timer of the lookup must be registered, or the limit would not be measured from a
    // running timer.
    nameServer.waitForQuery();
    clock.waitForSleepers(1);
    // The lookup must still be open one millisecond before its limit and end exactly on it,
    // although the server has said nothing.
    clock.advance(TargetProbe::lookupLimit - 1ms);
    EXPECT_FALSE(slow.finished());
    clock.advance(1ms);
    const TargetNetworkResults late = slow.result(clock);
    EXPECT_EQ(late.detections.size(), 1);
    expectRow(late, DetectionMethod::dns, DetectionState::fail, dnsFail(QStringLiteral("slow.test")));

    // The server does answer once released; the timed-out lookup changed
    // nothing, and a new one resolves without the clock moving.
    nameServer.release();
    // Asks for the same name as before, so a late answer or a leftover of the first lookup could
    // show up here.
    ProbeRun prompt(QStringLiteral("slow.test"), quint16(22), quint16(5986), true, environment);
    const TargetNetworkResults answered = prompt.result(clock);
    expectRow(answered, DetectionMethod::dns, DetectionState::pass, QStringLiteral("127.0.0.1"));
    expectRow(answered, DetectionMethod::ping, DetectionState::pass, echoPass);
    EXPECT_EQ(late.detections.size(), 1);
}

TEST(TargetProbeTest, AddressesEqualByTextAndFamily)
{
    const TargetProbe::Address v4{QStringLiteral("127.0.0.1"), AF_INET};
    // Three entries go in, and the first two are equal in text and family, so two remain. This
    // needs the hash and the comparison to agree.
    QSet<TargetProbe::Address> set{v4, {QStringLiteral("127.0.0.1"), AF_INET}, {QStringLiteral("127.0.0.1"), AF_INET6}};
    EXPECT_EQ(set.size(), 2);
    EXPECT_TRUE(set.contains(v4));
    EXPECT_FALSE(v4 == (TargetProbe::Address{QStringLiteral("127.0.0.2"), AF_INET}));
}
