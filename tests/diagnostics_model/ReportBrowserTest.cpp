// Loads exported reports in a real headless browser: the page renders, an
// injected script is blocked by the page's own policy, and nothing is fetched.

#include "diagnostics/model/LocalSnapshot.h"

#include "support/HeadlessBrowser.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ov;

namespace {

// A loopback HTTP listener that answers every request with 404 and records
// its request line, so a test can tell whether the page fetched anything.
class LoopbackListener {
public:
    // Binding with port 0 lets the kernel choose a free port, which getsockname then reads back,
    // so several listeners can exist side by side without a fixed number.
    LoopbackListener()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 16) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("loopback listener");
        port_ = ntohs(address.sin_port);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Started last, because run() uses both descriptors as soon as the thread begins.
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackListener()
    {
        // The thread has to be joined before the descriptors it polls are closed; destroying a
        // std::thread that is still joinable would also end the process.
        stop();
        ::close(listener_);
        ::close(wake_);
    }

    quint16 port() const { return port_; }

    // Stops serving and returns every request seen, including connections
    // still waiting in the queue.
    QStringList stop()
    {
        // After the first call the thread is no longer joinable, so later calls, including the
        // destructor's, just return the recorded list.
        if (thread_.joinable()) {
            // An eventfd takes writes of eight bytes, hence the 64-bit integer.
            const uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            // Joining first leaves this thread as the sole one accepting connections while the
            // queue is drained.
            thread_.join();
            ::fcntl(listener_, F_SETFL, O_NONBLOCK);
            // With the listener now non-blocking, accept fails once the queue is empty and the
            // loop ends; a blocking listener would hang here.
            while (serveOne()) {
            }
        }
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // A failed poll, such as one interrupted by a signal, is simply tried again.
            if (::poll(fds, 2, -1) < 0)
                continue;
            // The wake-up is checked before the listener, so a stop is not held up by waiting
            // connections; stop() serves those itself after the join.
            if (fds[1].revents)
                return;
            if (fds[0].revents)
                serveOne();
        }
    }

    // Handles one connection from accept to close, and returns false just when there was none to
    // accept. It is called from the server thread and, after that has ended, from stop().
    bool serveOne()
    {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        QByteArray request;
        char buffer[2048];
        pollfd fd{connection, POLLIN, 0};
        // Reads until the blank line that ends the headers, a closed connection, about 16 KB, or
        // five seconds without data, so a silent client cannot hold the thread forever.
        while (!request.contains("\r\n\r\n") && request.size() < 16384 && ::poll(&fd, 1, 5000) > 0) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        // The zero length and the close header let the browser finish the request without waiting
        // for a body.
        static const char reply[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(connection, reply, sizeof reply - 1);
        ::close(connection);
        std::lock_guard lock(mutex_);
        // Keeps the request line alone, for example "GET /field.png HTTP/1.1". If no line end
        // arrived, indexOf gives -1 and an empty entry is stored, so even a bare connection shows
        // up in the list.
        requests_.append(QString::fromLatin1(request.left(request.indexOf("\r\n"))));
        return true;
    }

    int listener_ = -1;
    int wake_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    // Guards requests_, which the server thread appends to and stop() reads.
    std::mutex mutex_;
    QStringList requests_;
};

using BrowserResult = test::HeadlessBrowser::Result;

class ReportBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without the browser
        // reports the tests as skipped, not failed.
        if (test::HeadlessBrowser::executable().isEmpty())
            GTEST_SKIP() << "chromium is not installed (deps/report-browser.txt lists it)";
        ASSERT_TRUE(temp_.isValid());
    }

    QString writeDocument(const QString& name, const QString& html)
    {
        const QString path = temp_.path() + u'/' + name;
        test::writeFile(path, html.toUtf8());
        return path;
    }

    BrowserResult load(const QString& file) { return browser_.load(file); }

    QTemporaryDir temp_;
    // Must stay declared after temp_, whose path its initialiser reads; members are built in
    // declaration order.
    test::HeadlessBrowser browser_{temp_.path()};
};

// Markup an attacker would place in a collected value: a script that leaves a
// mark in the document, and an image fetched from the listener.
QString hostileMarkup(quint16 port, const QString& tag)
{
    // The id is put together from two pieces at run time, so the finished "script-ran" is not in
    // the markup itself. Finding it in the DOM therefore proves that the script executed, not
    // merely that its text is present.
    return QStringLiteral("<script>document.body.appendChild(document.createElement('mark')).id='scr'+'ipt-ran'</script>"
                          "<img src=\"http://127.0.0.1:%1/%2.png\">")
        .arg(port)
        .arg(tag);
}

// Puts the given text in three places that are rendered separately: a field value, a table cell
// and the raw output. The host label carries its own angle brackets, ampersand and quotes to
// exercise escaping there too.
LocalSnapshot reportSnapshot(const QString& hostile)
{
    DiagnosticBlock volumes{QStringLiteral("Volumes"),
                            {},
                            QStringLiteral("df output ") + hostile,
                            std::nullopt,
                            DiagnosticTable{{QStringLiteral("Device"), QStringLiteral("Free")},
                                            {{QStringLiteral("disk1s1"), hostile}}}};
    DiagnosticBlock summary{QStringLiteral("Summary"),
                            {{QStringLiteral("Capacity"), QStringLiteral("494.38 GB")},
                             {QStringLiteral("Label"), hostile}}};
    LocalSnapshot snapshot({LocalReading{DiagnosticPage::storage, fromReferenceSeconds(780'000'000), {summary, volumes}}},
                           QStringLiteral("Lab <Mac> & \"Co\""));
    return snapshot;
}

const QString kScriptRan = QStringLiteral("id=\"script-ran\"");

} // namespace

TEST_F(ReportBrowserTest, RendersTheReportAndFetchesNothing)
{
    LoopbackListener listener;
    const LocalSnapshot snapshot = reportSnapshot(hostileMarkup(listener.port(), QStringLiteral("field")));
    const QString file = writeDocument(QStringLiteral("report.html"), snapshot.report({DiagnosticPage::storage}));

    const BrowserResult result = load(file);
    const QString& dom = result.dom;
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>Orvane Diagnostic Report</title>"))) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<h1>Orvane Diagnostic Report</h1>")));
    // This is the browser's serialised DOM, not the file: text nodes are written with angle
    // brackets and ampersands escaped but quotes left as they are.
    EXPECT_TRUE(dom.contains(QStringLiteral("<p>Lab &lt;Mac&gt; &amp; \"Co\" · ")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<section><h2>Storage</h2>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<dt>Capacity</dt><dd>494.38 GB</dd>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<th scope=\"col\">Device</th>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<td>disk1s1</td>")));
    // The hostile values are text in their cells, not elements.
    EXPECT_TRUE(dom.contains(QStringLiteral("<dt>Label</dt><dd>&lt;script&gt;")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<pre>df output &lt;script&gt;")));
    EXPECT_EQ(dom.count(QStringLiteral("<script")), 0);
    EXPECT_EQ(dom.count(QStringLiteral("<img")), 0);
    EXPECT_FALSE(dom.contains(kScriptRan));
    // stop() also drains connections still queued, so a request made just before the browser ended
    // would be seen.
    EXPECT_EQ(listener.stop(), QStringList{});
}

TEST_F(ReportBrowserTest, PolicyBlocksAnInjectedScriptAndImage)
{
    LoopbackListener listener;
    const QString placeholder = QStringLiteral("INJECTION-POINT");
    const QString report = reportSnapshot(placeholder).report({DiagnosticPage::storage});
    // One for each place filled by reportSnapshot(); the count of script elements below relies on
    // it.
    ASSERT_EQ(report.count(placeholder), 3);

    // Markup that got into a field value unescaped must still do nothing.
    QString injected = report;
    // The replacement is made in the finished report, after escaping, so the markup reaches the
    // browser as real elements.
    injected.replace(placeholder, hostileMarkup(listener.port(), QStringLiteral("injected")));
    const BrowserResult blocked = load(writeDocument(QStringLiteral("injected.html"), injected));
    EXPECT_TRUE(blocked.dom.contains(QStringLiteral("<dt>Capacity</dt><dd>494.38 GB</dd>"))) << blocked.dom.toStdString();
    // Shows that the three scripts really are in the parsed page, so the missing mark means they
    // were blocked and not that they were lost.
    EXPECT_EQ(blocked.dom.count(QStringLiteral("<script>")), 3);
    EXPECT_FALSE(blocked.dom.contains(kScriptRan));
    EXPECT_TRUE(blocked.log.contains(QStringLiteral("Content Security Policy"))) << blocked.log.toStdString();
    EXPECT_EQ(listener.stop(), QStringList{});

    // The same page without its policy line runs the script and fetches the
    // images: the checks above can see both.
    LoopbackListener control;
    const QString policyLine = QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n");
    QString unprotected = report;
    // If the policy text in the report changed, the removal would do nothing; this makes that fail
    // here rather than as a puzzling result further down.
    ASSERT_EQ(unprotected.count(policyLine), 1);
    unprotected.remove(policyLine);
    unprotected.replace(placeholder, hostileMarkup(control.port(), QStringLiteral("control")));
    const BrowserResult ran = load(writeDocument(QStringLiteral("control.html"), unprotected));
    EXPECT_TRUE(ran.dom.contains(kScriptRan)) << ran.dom.toStdString();
    const QStringList requests = control.stop();
    // The three images share one address and the browser may fetch it once or more, so the number
    // of requests is left open and just their text is checked.
    EXPECT_FALSE(requests.isEmpty());
    for (const QString& request : requests)
        EXPECT_EQ(request, QStringLiteral("GET /control.png HTTP/1.1"));
}
