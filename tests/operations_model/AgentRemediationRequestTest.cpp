/*
 * Drives a remediation request from the form through submission and polling to its recorded
 * result, against a fake HTTP service and a hand-moved clock. The POST handler stores the request
 * and answers with a queued job; the GET handler serves the scripted answers. The model reports
 * back through a callback that fills recorded_ and a signal that fills statuses_. A test makes the
 * model, sets the script, sends the request and then lets runPolls move the clock. State shared
 * with the handlers is guarded by mutex_.
 */
#include "ConsoleTestHost.h"
#include "operations/model/AgentRemediationRequestModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace ov {
namespace {

using namespace test;

// The submission reply hands out this id, and the model holds later poll answers against it.
const QString jobId = QStringLiteral("5f0c2a1e-7b3d-4c9a-8e21-0d6f4b2a9c17");
// These texts are compared exactly with the model's status: the first belongs to the state
// "queued", the next to "running".
const QString queued = QStringLiteral("Queued. Waiting for approval on the Windows PC.");
const QString approved = QStringLiteral("Approved on the Windows PC. Waiting for the result.");
const QString signIn = QStringLiteral("Sign in with Tessary first.");

// The tests tell actions apart by id and name; the other fields are filler that no check looks at.
WindowsRemediationAction action(const char* id, const char* name)
{
    return WindowsRemediationAction{id, name, "Network", "Low", "No", "What it does."};
}

// The defaults describe the job the submission creates, so a test overrides id or action to get a
// mismatch. Without output the key is left out altogether, which is not the same as an empty
// string.
QJsonObject job(const QString& state, std::optional<QString> output = std::nullopt, QString id = jobId,
                QString actionId = QStringLiteral("FlushDns"))
{
    QJsonObject o{{"id", id}, {"action", actionId}, {"state", state}};
    if (output)
        o.insert("output", *output);
    return o;
}

// One call of the model's record callback. The comparison lets whole lists be checked, so an extra
// or missing record fails too.
struct Recorded {
    QString action, result, detail;
    bool operator==(const Recorded&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Recorded. It makes a failed comparison readable.
void PrintTo(const Recorded& r, std::ostream* os)
{
    *os << '{' << r.action.toStdString() << ", " << r.result.toStdString() << ", " << r.detail.toStdString() << '}';
}

// A signed-in console on the fake service, whose remediation routes answer
// the polls from a script: one reply per poll, the last one repeated.
class AgentRemediationRequestTest : public testing::Test {
protected:
    AgentRemediationRequestTest()
    {
        host_.service.on("POST", "/v1/devices/*/remediation", [this](const FakeRequest& request, FakeReply& reply) {
            // The lock is needed because the test thread reads and resets the same members while
            // the service may be answering.
            std::lock_guard lock(mutex_);
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // Stored before the status is looked at, so a refused submission is kept as well.
            submitted_.append(body);
            if (submitStatus_ != 200)
                return FakeManagementService::sendError(reply, submitStatus_, QStringLiteral("Device is offline"));
            // The reply echoes the requested action, so the job matches whichever action was
            // selected.
            reply.sendJson(200, job(QStringLiteral("queued"), std::nullopt, jobId, body.value("action").toString()));
        });
        host_.service.on("GET", "/v1/remediation-jobs/*", [this](const FakeRequest& request, FakeReply& reply) {
            std::lock_guard lock(mutex_);
            ++polls_;
            pollPaths_.append(request.path);
            authorizations_.append(QString::fromUtf8(request.headers.value("Authorization").value_or(QByteArray())));
            // polls_ has already been raised, so the first poll reads index 0. With two answers,
            // poll 2 reads index 1 and poll 250 still reads index 1. The test for an empty script
            // comes first, because its clamped index would be -1.
            const QJsonObject answer = script_.isEmpty() ? job(QStringLiteral("queued"))
                                                         : script_.at(std::min<qsizetype>(polls_ - 1, script_.size() - 1));
            reply.sendJson(200, answer);
        });
    }

    // This body runs before the members are destroyed, so the model goes while the clock, the host
    // and recorded_ still exist. The pointer is null if the model has already been deleted, by a
    // test or by itself.
    ~AgentRemediationRequestTest() override
    {
        if (model_)
            delete model_.data();
    }

    void signInAndMake(QList<WindowsRemediationAction> actions = {action("FlushDns", "Flush DNS Cache"),
                                                                  action("GpUpdate", "Refresh Group Policy")})
    {
        host_.completeSignIn();
        ASSERT_TRUE(host_.model->account());
        make(std::move(actions));
    }

    // The pointer is merely overwritten here: a test that makes several models has to delete each
    // one before the next.
    void make(QList<WindowsRemediationAction> actions)
    {
        FleetDevice device{.id = Identifier::parse(u"0b8e4f3a-2c61-4d7e-9a05-3f1b6c8d2e94").value(),
                           .name = QStringLiteral("FRONTDESK-01"),
                           .platform = QStringLiteral("win32")};
        device.clientName = QStringLiteral("Harbour Dental");
        // With clock_ passed in, the model's waits end when a test advances the clock and take no
        // real time.
        model_ = new AgentRemediationRequestModel(
            host_.model.get(), device, std::move(actions),
            [this](const QString& a, const QString& r, const QString& d) { recorded_.append({a, r, d}); }, clock_);
        statuses_.clear();
        QObject::connect(model_, &AgentRemediationRequestModel::changed, [this] {
            // The signal can fire while the status stays the same. Appending just the differences
            // turns the list into a list of transitions: two polls that both answer "queued" leave
            // one entry. The model_ check covers a pointer already cleared.
            if (model_ && (statuses_.isEmpty() || statuses_.last() != model_->status()))
                statuses_.append(model_->status());
        });
    }

    // A new sheet for FlushDns, signed in, with nothing recorded or polled yet.
    void restart()
    {
        recorded_.clear();
        {
            std::lock_guard lock(mutex_);
            // The script index is worked out from this count, so without the reset a second round
            // would start in the middle of its script. submitted_, pollPaths_ and authorizations_
            // are not cleared and keep the entries of earlier rounds.
            polls_ = 0;
        }
        if (!host_.model->account())
            host_.completeSignIn();
        make({action("FlushDns", "Flush DNS Cache")});
    }

    // Answers are picked by the number of polls so far, not counted from this call, so set the
    // script before the first poll.
    void script(QList<QJsonObject> answers)
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(answers);
    }
    int polls()
    {
        std::lock_guard lock(mutex_);
        return polls_;
    }

    // Lets the job sleep and poll until it ends, at most `limit` polls.
    void runPolls(int limit = 1000, const std::function<void(int)>& afterPoll = {})
    {
        // The submission has to be settled first: accepted, failed, or the model gone.
        ASSERT_TRUE(pumpUntil([&] { return !model_ || model_->submitted() || !model_->working(); }));
        for (int n = 0; n < limit; ++n) {
            // The model must be asleep on the clock before it is advanced, or there would be
            // nobody for the step to wake.
            if (!pumpUntil([&] { return clock_.sleepers() >= 1 || !working(); }))
                FAIL() << "no sleep";
            if (!working())
                return;
            // Read before the clock moves. Read afterwards, the count might already include the
            // new poll, and the wait below would look for one more.
            const int before = polls();
            // One step of 2 seconds is enough for one more poll, so each pass of the loop stands
            // for one poll.
            clock_.advance(2s);
            ASSERT_TRUE(pumpUntil([&] { return polls() > before || !working(); }));
            if (afterPoll)
                afterPoll(polls());
        }
        // Reached when the limit is used up without an earlier return; the job must then end with
        // no further step of the clock.
        ASSERT_TRUE(pumpUntil([&] { return !working(); }));
    }
    // A model that has deleted itself counts as not working, so the wait loops end in that case
    // too.
    bool working() const { return model_ && model_->working(); }

    // The blanks and the newline around the default reason are there to show that the model trims
    // it before sending.
    void request(const QString& reason = QStringLiteral("  INC-4471 slow name lookups \n"))
    {
        model_->setReason(reason);
        ASSERT_TRUE(model_->canRequest());
        model_->setConfirm(true);
        model_->requestSelected();
    }

    ManualClock clock_;
    std::mutex mutex_;
    QList<QJsonObject> submitted_;
    QList<QJsonObject> script_;
    QStringList pollPaths_;
    QStringList authorizations_;
    int polls_ = 0;
    int submitStatus_ = 200;
    // Declared after the state its handlers use and therefore destroyed before it. Keep that order
    // when adding members the handlers touch.
    ConsoleTestHost host_;
    // A QPointer does not own the model but turns null when it is deleted, which is how the tests
    // see the model delete itself.
    QPointer<AgentRemediationRequestModel> model_;
    QList<Recorded> recorded_;
    QStringList statuses_;
};

TEST_F(AgentRemediationRequestTest, FollowsTheJobToItsResultAndRecordsItOnce)
{
    signInAndMake();
    // Two actions are offered and the first is selected without any choice by the user.
    EXPECT_EQ(model_->selected(), "FlushDns");
    script({job("queued"), job("queued"), job("running"), job("completed", QStringLiteral("Cleared 41 entries."))});
    request();
    runPolls();

    ASSERT_EQ(submitted_.size(), 1);
    EXPECT_EQ(submitted_.first(), (QJsonObject{{"action", "FlushDns"}, {"reason", "INC-4471 slow name lookups"}}));
    QStringList posted;
    for (const FakeRequest& r : host_.service.requests())
        if (r.method == "POST" && r.path.endsWith(u"/remediation"))
            posted.append(r.path);
    EXPECT_EQ(posted, QStringList{"/v1/devices/0b8e4f3a-2c61-4d7e-9a05-3f1b6c8d2e94/remediation"});
    // The fourth answer is final, and polling stops there.
    EXPECT_EQ(polls(), 4);
    EXPECT_TRUE(pollPaths_.first().endsWith("/v1/remediation-jobs/" + jobId)) << pollPaths_.first().toStdString();
    for (const QString& authorization : authorizations_)
        EXPECT_EQ(authorization, "Bearer " + host_.fake.script().token);
    // The leading empty entry comes from a change signalled before there was any status. Four
    // answers then give three texts, because the two queued ones fall together.
    EXPECT_EQ(statuses_, (QStringList{"", queued, approved, "Cleared 41 entries."}));
    EXPECT_EQ(recorded_, (QList<Recorded>{{"Flush DNS Cache", "Completed", "Cleared 41 entries."}}));
    EXPECT_TRUE(model_->submitted());
    EXPECT_FALSE(model_->working());
    EXPECT_FALSE(model_->issue());
}

TEST_F(AgentRemediationRequestTest, FinalStatesWithoutOutput)
{
    // None of these answers carries output, so the detail is a fixed sentence: one for "declined"
    // and another for the rest. The third state shows that an arbitrary text also ends the job and
    // goes into the record with its words capitalized and its tab kept.
    const struct {
        const char* state;
        Recorded recorded;
    } cases[] = {
        {"declined", {"Flush DNS Cache", "Declined", "The person at the Windows PC declined the request."}},
        {"timed out", {"Flush DNS Cache", "Timed Out",
                       "The service did not receive a completed result. Check the PC before retrying."}},
        {"FAILED by\tagent", {"Flush DNS Cache", "Failed By\tAgent",
                              "The service did not receive a completed result. Check the PC before retrying."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        restart();
        script({job("queued"), job(QString::fromUtf8(c.state))});
        request();
        runPolls();
        EXPECT_EQ(recorded_, QList<Recorded>{c.recorded});
        EXPECT_EQ(model_->status(), c.recorded.detail);
        EXPECT_FALSE(model_->issue());
        // Deleted here because the next restart() would overwrite the pointer.
        delete model_.data();
    }
}

TEST_F(AgentRemediationRequestTest, GivesUpAfterTheTwoHundredFiftiethPoll)
{
    signInAndMake();
    script({job("queued"), job("running")});
    request();
    runPolls();
    // The script repeats "running" without end and runPolls would allow 1000 polls, so the stop at
    // 250 is the model's own. At 2 seconds a step that is 500 seconds of clock time.
    EXPECT_EQ(polls(), 250);
    const QString gaveUp = QStringLiteral("The service did not return a result. Check the PC before retrying.");
    EXPECT_EQ(model_->issue(), gaveUp);
    // Giving up sets the issue and leaves the last status in place.
    EXPECT_EQ(model_->status(), approved);
    EXPECT_EQ(recorded_, (QList<Recorded>{{"Flush DNS Cache", "Result unavailable", gaveUp}}));
}

TEST_F(AgentRemediationRequestTest, AnotherJobOrActionFails)
{
    const QString unexpected = QStringLiteral("The service returned an unexpected remediation job.");
    // A different id, a different action, and the right action in lower case: the last one shows
    // that the comparison respects case.
    for (const QJsonObject& wrong :
         {job("running", std::nullopt, QStringLiteral("11111111-2222-4333-8444-555555555555")),
          job("running", std::nullopt, jobId, QStringLiteral("GpUpdate")),
          job("running", std::nullopt, jobId, QStringLiteral("flushdns"))}) {
        restart();
        script({job("queued"), wrong});
        request();
        runPolls();
        // The mismatch ends the job at the poll that brought it, with no retry.
        EXPECT_EQ(polls(), 2);
        EXPECT_EQ(model_->issue(), unexpected);
        // The wrong job says "running", yet the status stays at queued: its state is not taken
        // over.
        EXPECT_EQ(model_->status(), queued);
        EXPECT_EQ(recorded_, (QList<Recorded>{{"Flush DNS Cache", "Result unavailable", unexpected}}));
        delete model_.data();
    }
}

TEST_F(AgentRemediationRequestTest, SignOutEndsTheJobAtItsNextStep)
{
    signInAndMake();
    script({job("queued")});
    request();
    // The callback runs once the third poll has reached the service, so the session ends while the
    // job is still open.
    runPolls(1000, [&](int polled) {
        if (polled == 3)
            host_.model->signOut();
    });
    // No fourth request goes out without a session, and no sleep is left behind on the clock.
    EXPECT_EQ(polls(), 3);
    EXPECT_EQ(model_->issue(), signIn);
    EXPECT_EQ(recorded_, (QList<Recorded>{{"Flush DNS Cache", "Result unavailable", signIn}}));
    EXPECT_EQ(clock_.sleepers(), 0);
}

TEST_F(AgentRemediationRequestTest, FailuresBeforeSubmissionLeaveTheFormOpenAndRecordNothing)
{
    make({action("FlushDns", "Flush DNS Cache")});
    request();
    // Checked without pumping events, so the model has to refuse a missing session before
    // requestSelected() returns.
    EXPECT_EQ(model_->issue(), signIn);
    EXPECT_FALSE(model_->working());
    EXPECT_FALSE(model_->submitted());

    // A session that ended before this request does not end it.
    host_.completeSignIn();
    host_.model->signOut();
    host_.completeSignIn();
    submitStatus_ = 409;
    // Called again without touching the form: the reason entered before the refusal is still
    // there.
    model_->requestSelected();
    ASSERT_TRUE(pumpUntil([&] { return !model_->working(); }));
    // The text comes from the service's error body, with the HTTP status added by the client side.
    EXPECT_EQ(model_->issue(), "Device is offline (HTTP 409)");
    EXPECT_FALSE(model_->submitted());
    EXPECT_TRUE(recorded_.isEmpty());
    EXPECT_EQ(polls(), 0);
}

TEST_F(AgentRemediationRequestTest, TheJobOutlivesTheSheet)
{
    signInAndMake();
    script({job("queued"), job("completed", QStringLiteral("Policy applied."))});
    request();
    ASSERT_TRUE(pumpUntil([&] { return model_->submitted(); }));
    // The sheet lets go of the model here, but the job is still open, so the object has to stay
    // until the result is recorded.
    model_->release();
    EXPECT_TRUE(model_);
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(pumpUntil([&] { return clock_.sleepers() >= 1 || !recorded_.isEmpty(); }));
        if (!recorded_.isEmpty())
            break;
        const int before = polls();
        clock_.advance(2s);
        ASSERT_TRUE(pumpUntil([&] { return polls() > before; }));
    }
    // Nothing in the test deletes the model: the pointer turns null because the model removes
    // itself once the job has ended.
    ASSERT_TRUE(pumpUntil([&] { return !model_; }));
    EXPECT_EQ(recorded_, (QList<Recorded>{{"Flush DNS Cache", "Completed", "Policy applied."}}));
}

TEST_F(AgentRemediationRequestTest, FormRules)
{
    make({});
    EXPECT_EQ(model_->selected(), "");
    model_->setReason(QStringLiteral("A reason that is long enough"));
    EXPECT_FALSE(model_->canRequest());
    // With no action to name, the title falls back to the plain word "remediation".
    EXPECT_EQ(model_->confirmationTitle(), "Request remediation on FRONTDESK-01?");
    delete model_.data();

    make({action("FlushDns", "Flush DNS Cache")});
    EXPECT_EQ(model_->confirmationTitle(), "Request Flush DNS Cache on FRONTDESK-01?");
    // The length is taken after trimming and must lie between 5 and 256 UTF-16 units. "  abcd  "
    // trims to 4 and is refused. One emoji takes two units, so 128 of them make exactly 256 and
    // pass, while 129 make 258 and fail.
    const struct {
        QString reason;
        bool allowed;
    } cases[] = {
        {QStringLiteral("  abcd  "), false},   {QStringLiteral("abcde"), true},
        {QString(256, u'x'), true},            {QString(257, u'x'), false},
        {QStringLiteral("\n\t abcde \n"), true}, {QStringLiteral("😀").repeated(128), true},
        {QStringLiteral("😀").repeated(129), false},
    };
    for (const auto& c : cases) {
        model_->setReason(c.reason);
        EXPECT_EQ(model_->canRequest(), c.allowed) << c.reason.size();
    }
}

TEST(AgentRemediationCapitalizedTest, EveryWord)
{
    EXPECT_EQ(AgentRemediationRequestModel::capitalized("completed"), "Completed");
    // A word starts after white space, newline included. The underscore starts none, so "OUT"
    // turns into "out", and the blanks stay as they were.
    EXPECT_EQ(AgentRemediationRequestModel::capitalized("TIMED_OUT now\nok"), "Timed_out Now\nOk");
    EXPECT_EQ(AgentRemediationRequestModel::capitalized("  two  blanks"), "  Two  Blanks");
    EXPECT_EQ(AgentRemediationRequestModel::capitalized(""), "");
}

} // namespace
} // namespace ov
