// The network probe of a host whose five service ports are all closed
// (refused at once) or all silent (connection requests dropped, so each
// attempt runs into its limit), beside nmap scanning the same ports of the
// same host. Run through compare-with-nmap.sh, which puts it in a private
// network namespace where those ports are free.

#include "platform/ProcessRunner.h"
#include "workspace/TargetProbe.h"

#include <benchmark/benchmark.h>

#include <QByteArrayList>

#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ov;

namespace {

// Nothing listens on this address: every port is refused.
const QString closedHost = QStringLiteral("127.0.0.2");
// Every port listens with a full queue there: connection requests go unanswered.
const QString silentHost = QStringLiteral("127.0.0.3");
constexpr quint16 ports[] = {22, 5985, 5986, 135, 445};

// Keeps the silent listeners (and the one queued connection that fills each
// queue) open for the whole run.
bool openSilentPorts()
{
    static const bool opened = [] {
        for (quint16 port : ports) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            inet_pton(AF_INET, silentHost.toLatin1().constData(), &address.sin_addr);
            const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listener < 0 || filler < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || ::listen(listener, 0) != 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return false;
        }
        return true;
    }();
    return opened;
}

void probe(benchmark::State& state, const QString& host)
{
    if (!openSilentPorts()) {
        state.SkipWithError("cannot open the silent ports; run inside compare-with-nmap.sh");
        return;
    }
    for (auto _ : state) {
        const TargetNetworkResults results = TargetProbe::network(host, 22);
        benchmark::DoNotOptimize(results.detections.size());
    }
}

// With `reverseLookup` false nmap gets "-n" too: the probe itself never
// looks an address up, and in the namespace no name server answers.
void nmap(benchmark::State& state, const QString& host, bool reverseLookup)
{
    if (!openSilentPorts()) {
        state.SkipWithError("cannot open the silent ports; run inside compare-with-nmap.sh");
        return;
    }
    ProcessRequest request;
    request.executable = QStringLiteral("/usr/bin/nmap");
    request.arguments = {QStringLiteral("-Pn"), QStringLiteral("-p"), QStringLiteral("22,5985,5986,135,445"), host};
    if (!reverseLookup)
        request.arguments.prepend(QStringLiteral("-n"));
    request.environment = {"PATH=/usr/bin:/bin", "HOME=/tmp"};
    request.timeLimit = std::chrono::seconds(120);
    for (auto _ : state) {
        const ProcessResult result = runProcess(request, {});
        if (result.status != ProcessResult::Status::exited || result.exitCode != 0) {
            state.SkipWithError("nmap did not run (apt-get install nmap)");
            return;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(probe, closed_ports, closedHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(nmap, closed_ports, closedHost, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(nmap, closed_ports_no_dns, closedHost, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(probe, silent_ports, silentHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(nmap, silent_ports, silentHost, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(nmap, silent_ports_no_dns, silentHost, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
