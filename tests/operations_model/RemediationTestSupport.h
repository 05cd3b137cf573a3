#pragma once

// A Windows PC for the Remediation Centre: the fake WinRM endpoint, whose
// remediation runner answers with result lines of tests/fixtures/remediation,
// a bundle with stand-in programs and the real catalog, and a workspace model
// whose target is that PC.

#include "../workspace/WorkspaceTestSupport.h"
#include "collect/windows/DirectWinRM.h"
#include "fakes/FakeHttpsServer.h"
#include "fakes/FakeWinRM.h"
#include "fakes/TestPki.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "support/TestSupport.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ov::test {

class RemediationPC {
public:
    // The fixture that answers a run, from the request the PC was given.
    using Answer = std::function<QString(const QJsonObject& request)>;

    explicit RemediationPC(Answer answer)
        : answer_(std::move(answer)),
          winrm_(server_, {.program = [this](const FakeWinRM::Command& command) { return run(command); },
                           .resources = windows()})
    {
    }
    ~RemediationPC()
    {
        release();
        Bundle::setMainForTesting({});
    }

    QString bundlePath() const { return dir_.filePath(QStringLiteral("OrvaneConsole.app")); }
    QString windows() const
    {
        // Stand-ins for the programs, the real catalog; made before the
        // endpoint, which reads the runners from here.
        static const char* names[] = {"DirectDiagnostics.ps1", "DirectRemediation.ps1", "Core.psm1",
                                      "RemediationEngine.psm1"};
        const QString folder = dir_.filePath(QStringLiteral("OrvaneConsole.app/Contents/Resources/Windows"));
        if (!QFile::exists(folder + QStringLiteral("/Core.psm1"))) {
            for (const char* name : names)
                writeFile(folder + u'/' + QString::fromLatin1(name), "# " + QByteArray(name) + " of the tests\r\n");
            writeFile(folder + QStringLiteral("/RemediationCatalog.json"),
                      files::readWhole(QStringLiteral(ORVANE_TEST_BUNDLE) + "/Contents/Resources/Windows/RemediationCatalog.json"));
            Bundle::setMainForTesting(bundlePath());
        }
        return folder;
    }

    DirectWinRM client() const
    {
        return DirectWinRM(WinRMTarget(QStringLiteral("127.0.0.1"), server_.port()), WinRMAuthentication::integrated(),
                           HttpsConfiguration{TestPki::shared().caFile()});
    }

    // The requests of the runs so far, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        for (const FakeWinRM::Command& command : winrm_.commands())
            list.append(command.request.value_or(QJsonObject()));
        return list;
    }
    QStringList problems() const { return winrm_.problems(); }
    int openShells() const { return winrm_.openShells(); }

    // Runs wait until release() while held.
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    bool waiting() const { return waiting_; }

private:
    FakeWinRM::Output run(const FakeWinRM::Command& command)
    {
        {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            changed_.wait(lock, [this] { return !held_; });
            waiting_ = false;
        }
        const QString name = answer_(command.request.value_or(QJsonObject()));
        return {.stdoutBytes = "WARNING: loading modules\r\n" + fixture("remediation/" + name)};
    }

    QTemporaryDir dir_;
    Answer answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::atomic<bool> waiting_ = false;
    FakeHttpsServer server_;
    FakeWinRM winrm_;
};

} // namespace ov::test
