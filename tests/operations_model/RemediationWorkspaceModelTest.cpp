/*
 * Checks the remediation page against a fake Windows PC, then its catalog handling, audit trail,
 * result words and the offer of the agent path. The Windows fixture wires a workspace to the PC's
 * WinRM endpoint and queues the fixture file that answers each run. A test previews an action, may
 * execute it, and pumps events until the page is idle; an execution that succeeds or partly
 * succeeds is followed by a second preview as verification. The trail lives outside the page, so
 * it can still be read when the page is gone.
 */
#include "ConsoleTestHost.h"
#include "RemediationTestSupport.h"
#include "operations/model/RemediationWorkspaceModel.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;

const QString cleanTemp = QStringLiteral("CleanUserTemp");

// A page on a Windows target reached over the fake endpoint. Each run of the
// PC is answered with the next file of `answers`.
class RemediationWindowsTest : public testing::Test {
protected:
    RemediationWindowsTest()
        : pc_([this](const QJsonObject&) {
              // The PC answers on a thread other than the test's, so the queue is shared and needs
              // the lock. With an empty queue a run gets the FlushDns preview, which keeps
              // takeFirst() from being called on an empty list.
              std::lock_guard lock(mutex_);
              return answers_.isEmpty() ? QStringLiteral("preview-flush-dns.txt") : answers_.takeFirst();
          })
    {
        LocalWorkspaceModel::Environment environment;
        environment.snapshotStore = [this] { return SnapshotStore(store_.path()); };
        workspace_ = std::make_unique<LocalWorkspaceModel>(std::move(environment));
        // Writing to the state directly sends no signals, so newRevision() below announces the
        // change. Target and connection are in place before the page is made and shown, and so it
        // opens on the Windows catalog.
        WorkspaceState& s = WorkspaceModelAccess::state(*workspace_);
        s.target = ProbeTarget(QStringLiteral("pc01.example.com"));
        s.directWinRM = pc_.client();
        newRevision();
        page_ = std::make_unique<RemediationWorkspaceModel>(workspace_.get(), nullptr, &trail_, Bundle(pc_.bundlePath()));
        page_->shown();
    }

    // Replaces the queue and does not add to it; answers left over from an earlier step are
    // dropped.
    void answer(QStringList files)
    {
        std::lock_guard lock(mutex_);
        answers_ = std::move(files);
    }
    // A new identifier makes results requested under the previous one out of date. Both signals
    // are sent by hand because the state is changed behind the model's back.
    void newRevision()
    {
        WorkspaceModelAccess::state(*workspace_).targetRevision = QUuid::createUuid();
        emit workspace_->targetRevisionChanged();
        emit workspace_->changed();
    }
    bool settle() { return pumpUntil([this] { return !page_->working(); }); }

    // Selects an action and runs its preview to the end. A failing ASSERT leaves only this helper
    // and not the test that called it, so callers check the page again where it matters.
    void preview(const QString& id, const QString& file)
    {
        answer({file});
        page_->setWindowsSelection(id);
        ASSERT_TRUE(page_->canPreview());
        page_->previewSelected();
        EXPECT_TRUE(page_->working());
        ASSERT_TRUE(settle());
    }

    // The order of the members matters, as they are destroyed from the last to the first. The page
    // goes before the trail and workspace it points to, and the PC goes before the queue and mutex
    // its callback uses.
    std::mutex mutex_;
    QStringList answers_;
    QTemporaryDir store_;
    RemediationPC pc_;
    std::unique_ptr<LocalWorkspaceModel> workspace_;
    RemediationAuditTrail trail_;
    std::unique_ptr<RemediationWorkspaceModel> page_;
};

TEST_F(RemediationWindowsTest, AFreshPageOnAWindowsTargetShowsTheCatalog)
{
    EXPECT_FALSE(page_->showingMacActions());
    EXPECT_FALSE(page_->windowsSelection());
    EXPECT_FALSE(page_->issue());
    ASSERT_EQ(page_->catalog().size(), 8);
    EXPECT_EQ(page_->catalog().first().id, cleanTemp);
    EXPECT_FALSE(page_->canPreview());
    EXPECT_EQ(page_->agentActions().size(), 2);
}

TEST_F(RemediationWindowsTest, PreviewThenExecuteOnThePreviewsConnection)
{
    const struct {
        const char* execution;
        QString result;
        QString detail;
        QString verification;
    } cases[] = {
        {"execute-clean-user-temp.txt", "Success", "Deleted 3 temporary files (1.4 MB).", "verify-clean-user-temp.txt"},
        {"execute-clean-user-temp-partial.txt", "Partial",
         "Deleted 2 temporary files (1.2 MB). 1 could not be deleted (in use or denied).\n\nFirst failure: "
         "C:\\Users\\bob\\AppData\\Local\\Temp\\~DF3A1.tmp: The process cannot access the file because it is being "
         "used by another process.",
         "verify-clean-user-temp.txt"},
        {"execute-clean-user-temp-exit-code.txt", "Failed", "Deleted 0 temporary files (0 bytes).",
         "verify-clean-user-temp.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.execution);
        // Clears the row first, so that each round selects the action anew and does not begin with
        // the text the last execution left.
        page_->setWindowsSelection(std::nullopt);
        preview(cleanTemp, "preview-clean-user-temp.txt");
        ASSERT_TRUE(page_->preview());
        // The summary is exactly 26 characters long; whatever follows it in the preview text is
        // not compared.
        EXPECT_EQ(page_->previewText()->left(26), "3 temporary files (1.4 MB)");
        EXPECT_EQ(page_->notice(), "");
        ASSERT_TRUE(page_->canExecute());

        // Two runs follow, the execution and then the preview that verifies it, so the answers
        // must be queued in that order.
        answer({QString::fromLatin1(c.execution), c.verification});
        page_->setConfirm(true);
        page_->execute();
        // The preview and the confirmation are used up as soon as execution starts, before the PC
        // has answered, so one approval cannot start two runs.
        EXPECT_FALSE(page_->preview());
        EXPECT_FALSE(page_->confirm());
        ASSERT_TRUE(settle());

        const QString text = c.detail + "\n\nVerification\nNo temporary files would be deleted.";
        ASSERT_FALSE(trail_.isEmpty());
        const RemediationAudit& entry = trail_.entries().first();
        // The audit names the host of the connection, which is the local endpoint, and not the
        // workspace target pc01.example.com that the confirmation title uses.
        EXPECT_EQ(entry.target, "127.0.0.1");
        EXPECT_EQ(entry.action, "Clean User Temp Files");
        EXPECT_EQ(entry.result, c.result);
        EXPECT_EQ(entry.identity, "CORP\\alice");
        EXPECT_EQ(entry.detail, text);
        EXPECT_EQ(page_->previewText(), text);
        EXPECT_FALSE(page_->canExecute());
    }
    // Preview, Execute bound to the preview's account and scope, follow-up preview.
    const QList<QJsonObject> runs = pc_.requests();
    // Three rounds of preview, execution and verification make 9 runs; the first three are
    // examined.
    ASSERT_EQ(runs.size(), 9);
    EXPECT_EQ(runs[0].value("mode"), "Preview");
    EXPECT_FALSE(runs[0].contains("identity"));
    EXPECT_EQ(runs[1].value("mode"), "Execute");
    EXPECT_EQ(runs[1].value("action"), cleanTemp);
    EXPECT_EQ(runs[1].value("identity"), "CORP\\alice");
    // The account that connects, alice, is not the user whose files are cleaned, bob. Both are
    // sent back, so the execution stays tied to what the preview showed.
    EXPECT_EQ(runs[1].value("scope"), "User CORP\\bob (S-1-5-21-3623811015-3361044348-30300820-1013)");
    EXPECT_EQ(runs[2].value("mode"), "Preview");
    EXPECT_EQ(pc_.problems(), QStringList());
    EXPECT_EQ(pc_.openShells(), 0);
}

TEST_F(RemediationWindowsTest, AFailedExecutionIsAuditedWithThePreviewsAccount)
{
    preview(cleanTemp, "preview-clean-user-temp.txt");
    // Only one answer is queued, because an execution that ends in an error gets no follow-up
    // preview; the count of 2 requests at the end confirms it.
    answer({"execute-clean-user-temp-error.txt"});
    page_->execute();
    ASSERT_TRUE(settle());
    const QString message = QStringLiteral("The Windows account differs from the one of the approved preview.");
    ASSERT_EQ(trail_.entries().size(), 1);
    EXPECT_EQ(trail_.entries().first().result, "Failed");
    EXPECT_EQ(trail_.entries().first().identity, "CORP\\alice");
    EXPECT_EQ(trail_.entries().first().detail, message);
    EXPECT_EQ(page_->issue(), message);
    EXPECT_EQ(pc_.requests().size(), 2);
}

TEST_F(RemediationWindowsTest, AFollowUpPreviewThatFailsStillAuditsTheExecution)
{
    preview(cleanTemp, "preview-clean-user-temp.txt");
    // The second answer is a preview of FlushDns where one of CleanUserTemp is expected, so the
    // verification fails. The execution has already happened, so its result stays Success and the
    // failure is only added to the detail.
    answer({"execute-clean-user-temp.txt", "preview-flush-dns.txt"});
    page_->execute();
    ASSERT_TRUE(settle());
    ASSERT_EQ(trail_.entries().size(), 1);
    EXPECT_EQ(trail_.entries().first().result, "Success");
    EXPECT_TRUE(trail_.entries().first().detail.endsWith(
        "\n\nFollow-up preview failed: Windows returned an unexpected remediation result."))
        << trail_.entries().first().detail.toStdString();
}

TEST_F(RemediationWindowsTest, NoticesKeepExecutionBlocked)
{
    const struct {
        const char* file;
        QString notice;
        bool orange;
    } cases[] = {
        {"preview-clean-user-temp-standard-user.txt", "Execution requires a Windows administrator account.", true},
        {"preview-clean-user-temp-none.txt", "There are no eligible items to remediate.", false},
    };
    for (const auto& c : cases) {
        // The previous round ended with a preview still showing, as nothing was executed; clearing
        // the row removes it.
        page_->setWindowsSelection(std::nullopt);
        preview(cleanTemp, QString::fromLatin1(c.file));
        bool orange = false;
        EXPECT_EQ(page_->notice(&orange), c.notice);
        EXPECT_EQ(orange, c.orange);
        EXPECT_FALSE(page_->canExecute());
    }
    // Another row clears the preview.
    preview(QStringLiteral("FlushDns"), "preview-flush-dns.txt");
    EXPECT_TRUE(page_->canExecute());
    EXPECT_EQ(page_->confirmationTitle(), "Execute remediation on pc01.example.com?");
    EXPECT_EQ(page_->confirmationMessage(), "Flush DNS Cache · Risk: Low · Reboot: No\n\nClears the DNS client cache, so "
                                            "that names are looked up again.");
    EXPECT_EQ(page_->confirmationButton(), "Execute");
    // Merely selecting another action must discard the approval, or the preview of FlushDns could
    // be used to execute GpUpdate.
    page_->setWindowsSelection(QStringLiteral("GpUpdate"));
    EXPECT_FALSE(page_->preview());
    EXPECT_FALSE(page_->previewText());
    EXPECT_FALSE(page_->canExecute());
}

TEST_F(RemediationWindowsTest, ALatePreviewForAnOlderTargetIsDropped)
{
    answer({"preview-flush-dns.txt"});
    page_->setWindowsSelection(QStringLiteral("FlushDns"));
    // Holding has to come before the preview starts, or the PC could answer before the target
    // changes. Waiting for pc_.waiting() makes sure the request went out under the old revision.
    pc_.hold();
    page_->previewSelected();
    ASSERT_TRUE(pumpUntil([&] { return pc_.waiting(); }));
    newRevision();
    pc_.release();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page_->preview());
    EXPECT_FALSE(page_->previewText());
    EXPECT_FALSE(page_->issue());
    EXPECT_FALSE(page_->working());
}

TEST_F(RemediationWindowsTest, AnExecutionEndingAfterThePageIsGoneIsStillAudited)
{
    preview(QStringLiteral("FlushDns"), "preview-flush-dns.txt");
    answer({"preview-flush-dns.txt"});
    pc_.hold();
    page_->execute();
    ASSERT_TRUE(pumpUntil([&] { return pc_.waiting(); }));
    // Destroys the page while its execution is held at the PC. From here settle() cannot be used,
    // as it asks the page, so the test waits for the trail instead.
    page_.reset();
    pc_.release();
    // The PC answers with a Preview line: an unexpected result, still audited.
    ASSERT_TRUE(pumpUntil([&] { return !trail_.isEmpty(); }));
    EXPECT_EQ(trail_.entries().first().result, "Failed");
    EXPECT_EQ(trail_.entries().first().detail, "Windows returned an unexpected remediation result.");
}

TEST(RemediationCatalogPageTest, AMissingCatalogShowsUntilTheNextReset)
{
    QTemporaryDir empty;
    LocalWorkspaceModel workspace;
    RemediationAuditTrail trail;
    RemediationWorkspaceModel page(&workspace, nullptr, &trail, Bundle(empty.path()));
    page.shown();
    EXPECT_TRUE(page.showingMacActions());
    EXPECT_EQ(page.macSelection(), RemediationMacAction::downloads);
    EXPECT_TRUE(page.catalog().isEmpty());
    EXPECT_EQ(page.issue(), "The bundled Windows remediation catalog is missing.");
    // The folder still has no catalog, so it is the reset alone that takes the message away.
    page.resetPreview();
    EXPECT_FALSE(page.issue());
}

TEST(RemediationAuditTrailTest, NewestFirstAndAtMostTwoHundred)
{
    RemediationAuditTrail trail;
    // Of 201 entries the oldest, "1", is pushed out, which leaves "201" first and "2" last.
    for (int n = 1; n <= 201; ++n)
        trail.add("This Mac", QString::number(n), "Success", "sam", "detail");
    ASSERT_EQ(trail.entries().size(), 200);
    EXPECT_EQ(trail.entries().first().action, "201");
    EXPECT_EQ(trail.entries().last().action, "2");
    EXPECT_NE(trail.entries()[0].id, trail.entries()[1].id);
}

TEST(RemediationExecutionResultTest, Words)
{
    // A warning count above zero decides first, so 1 warning with exit code 5 is still Partial.
    // Without warnings a nonzero exit code, negative ones included, means Failed, and a missing
    // value counts like zero.
    const struct {
        std::optional<qint64> warnings, exitCode;
        const char* word;
    } cases[] = {
        {std::nullopt, std::nullopt, "Success"}, {0, 0, "Success"}, {2, 0, "Partial"},
        {1, 5, "Partial"},                       {0, 1, "Failed"},  {std::nullopt, -1, "Failed"},
    };
    for (const auto& c : cases) {
        WindowsRemediationResult result;
        result.warnings = c.warnings;
        result.exitCode = c.exitCode;
        EXPECT_EQ(RemediationWorkspaceModel::executionResult(result), c.word);
    }
}

// Who is offered the agent path: an admin with "manage", a managed Windows
// device whose agent runs remediation, and no WinRM connection.
TEST(RemediationAgentOfferTest, OnlyForAdminsWithManageAndWithoutWinRM)
{
    WorkspaceBundle bundle;
    ConsoleTestHost console;
    LocalWorkspaceModel workspace;
    RemediationAuditTrail trail;
    FleetDevice device = managedDevice(QStringLiteral("win32"));
    device.capabilities->remediation = 1;
    WorkspaceModelAccess::state(workspace).target = ProbeTarget(QStringLiteral("pc01.example.com"));
    WorkspaceModelAccess::state(workspace).managedDevice = device;
    RemediationWorkspaceModel page(&workspace, console.model.get(), &trail, Bundle(QString()));

    // Role and permission are both needed: an admin without "manage" and a technician with it are
    // refused. The role is compared by case, so "Admin" does not count.
    const struct {
        const char* role;
        QJsonArray permissions;
        bool offered;
    } cases[] = {
        {"admin", {"manage"}, true},
        {"Admin", {"manage"}, false},
        {"admin", {"diagnostics", "support"}, false},
        {"technician", {"manage"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // The account is scripted before the sign-in that reads it. The assertion on account()
        // below makes sure a missing offer comes from the role or permissions and not from a
        // failed sign-in.
        console.fake.update([&](FakeOperatorSignIn::Script& s) {
            s.account["role"] = QString::fromLatin1(c.role);
            s.account["permissions"] = c.permissions;
        });
        console.completeSignIn();
        ASSERT_TRUE(console.model->account());
        EXPECT_EQ(page.agentDevice().has_value(), c.offered);
        console.model->signOut();
    }
    EXPECT_FALSE(page.agentDevice());

    // Puts back the default script, whose account must itself qualify for the offer.
    console.fake.update([](FakeOperatorSignIn::Script& s) { s = FakeOperatorSignIn::Script(); });
    console.completeSignIn();
    EXPECT_TRUE(page.agentDevice());
    // The record goes to the trail with the operator's name.
    page.agentRecord(device)("Flush DNS Cache", "Completed", "Cleared.");
    EXPECT_EQ(trail.entries().first().identity, "Sam Ruiz");
    // The recorded target is the device's own name, not the workspace target pc01.example.com.
    EXPECT_EQ(trail.entries().first().target, "PC01");

    // No signal is sent after this change, so agentDevice() has to look at the current state when
    // called and not at a stored answer.
    WorkspaceModelAccess::state(workspace).directWinRM = winRM();
    EXPECT_FALSE(page.agentDevice());
    console.model->signOut();
    // With nobody signed in the entry is still recorded, with a dash for the operator's name.
    page.agentRecord(device)("Flush DNS Cache", "Declined", "No.");
    EXPECT_EQ(trail.entries().first().identity, "—");
}

} // namespace
} // namespace ov
