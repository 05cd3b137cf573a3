/*
 * Operates the agent deployment tab through its widgets, with a fake management service behind it
 * and hooks for the clipboard, the mail app, the save panel and the package chooser. The fixture
 * signs the console in and fills the hooks; a test replaces hooks before show() builds the tab. It
 * then presses a button, lets settle() wait until the model is idle, and compares the message
 * line, the recorded requests, the clipboard or the saved file. The client list is shared between
 * the tests and the service's handlers and is guarded by a mutex.
 */
#include "fleet/views/AgentDeployment.h"

#include "ConsoleTestHost.h"
#include "ViewTestHost.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "fakes/TestPki.h"
#include "service/FleetDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

using namespace ov;

namespace {

const QString token = QStringLiteral("Qm9vdHN0cmFwLXRva2VuLWZvci1hZ2VudC10ZXN0czA");
const QString clientA = QStringLiteral("0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3");
const QString clientB = QStringLiteral("6f1c2b0e-3a4d-4e5f-8a9b-0c1d2e3f4a5b");
const QString clientC = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString deviceID = QStringLiteral("9e8d7c6b-5a49-4838-a726-151413121110");

// Decoded from JSON instead of being filled in by hand, so the record passes through the same
// decoder as any JSON reply read into this type.
FleetDevice device(bool revoked = false)
{
    return json::decode<FleetDevice>(QJsonObject{
        {QStringLiteral("id"), deviceID},
        {QStringLiteral("name"), QStringLiteral("FRONT-DESK")},
        {QStringLiteral("platform"), QStringLiteral("win32")},
        {QStringLiteral("clientName"), QStringLiteral("Harbour")},
        {QStringLiteral("online"), true},
        {QStringLiteral("revoked"), revoked},
        {QStringLiteral("agentVersion"), QStringLiteral("1.4.0")},
        {QStringLiteral("deviceUser"), QStringLiteral("reception")},
    });
}

// Serves as a list entry and as the reply to a creation. The type is fixed at business, so a type
// chosen in the tab can be checked only in the request.
QJsonObject client(const QString& id, const QString& name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("business")}};
}

// Every text a user or an assistive tool could read in the tree.
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    // Finds descendants at any depth, visible or not, but not `root` itself. A secret in a hidden
    // label is therefore found as well.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            texts << box->title();
        if (auto* picker = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < picker->count(); ++i)
                texts << picker->itemText(i) << picker->itemData(i).toString();
        if (auto* dialog = qobject_cast<QMessageBox*>(widget))
            texts << dialog->text() << dialog->informativeText() << dialog->detailedText();
    }
    return texts;
}

class AgentDeploymentTest : public ::testing::Test {
protected:
    AgentDeploymentTest()
    {
        console.completeSignIn();
        service().on("GET", QStringLiteral("/v1/clients"), [this](const test::FakeRequest&, test::FakeReply& reply) {
            // Tests change the list under the same lock, so a reply holds either the old list or
            // the new one.
            const std::lock_guard lock(mutex);
            reply.sendJson(200, clients);
        });
        services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
        services.openURL = [this](const QUrl& url) {
            // `mailOpens` is read at each call, so a test can let the mail app fail after the tab
            // has been built.
            opened.append(url);
            return mailOpens;
        };
        services.savePanel = [this](const AgentDeploymentModel::SavePanelRequest& request,
                                    std::function<void(std::optional<QString>)> answer) {
            // Answers within the call. As long as a test has not set panelAnswer, it holds no
            // value and the panel counts as cancelled.
            panels.append(request);
            answer(panelAnswer);
        };
        services.download.https.caFile = test::TestPki::shared().caFile();
        services.download.temporaryDirectory = temporary.path();
        services.clock = &console.clock;
    }
    // The widgets point to cardStyle and the tab uses the console's model, so the host goes before
    // any member is destroyed.
    ~AgentDeploymentTest() override
    {
        host.reset();
    }

    test::FakeManagementService& service() { return console.service; }

    AgentDeployment* show(bool canManage, std::optional<FleetDevice> selected = std::nullopt)
    {
        host.reset();
        view = new AgentDeployment(*console.model, std::move(selected), canManage, services);
        // QWidget::setStyle neither takes ownership nor reaches child widgets, hence the loop.
        // Widgets made after this point are not covered by it.
        view->setStyle(&cardStyle);
        for (QWidget* child : view->findChildren<QWidget*>())
            child->setStyle(&cardStyle);
        host = std::make_unique<test::ViewTestHost>(view, QSize(900, 960));
        // The tab fills the page, as in the Managed Devices page.
        static_cast<QBoxLayout*>(host->window()->layout())->setStretch(0, 1);
        static_cast<QBoxLayout*>(host->window()->layout())->setStretch(1, 0);
        settle();
        return view;
    }
    AgentDeploymentModel& model() { return view->deployment(); }
    // Waits for the model first and the widgets second, since labels and buttons follow the
    // model's state. It reads the model through `view`, so show() must have set that. A failed
    // ASSERT leaves only this function: after a timeout the calling test goes on.
    void settle()
    {
        ASSERT_TRUE(test::pumpUntil([this] { return !model().busy(); }));
        test::ViewTestHost::settle();
    }
    // Keeps the order of arrival and does not look at the method, so loads and creations of
    // clients are counted together. The path must match exactly: /v1/distribution does not take in
    // the requests to /v1/distribution/download.
    QList<test::FakeRequest> requestsTo(const QString& path) const
    {
        QList<test::FakeRequest> out;
        for (const test::FakeRequest& request : console.service.requests())
            if (request.path == path)
                out.append(request);
        return out;
    }
    static QJsonObject bodyOf(const test::FakeRequest& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }
    // The client's id is the item's data. For an id that is not listed findData gives -1, which
    // deselects everything, so the list has to be loaded first.
    void chooseClient(const QString& id)
    {
        view->clientPicker()->setCurrentIndex(view->clientPicker()->findData(id));
    }
    void answerInvitations(const QString& url)
    {
        service().on("POST", QStringLiteral("/v1/distribution"), [url](const test::FakeRequest&, test::FakeReply& reply) {
            reply.sendJson(200, QJsonObject{{QStringLiteral("url"), url}});
        });
    }
    QString goodLink() const { return service_base() + QStringLiteral("/download#invite=") + token; }
    QString service_base() const { return console.service.base().toString(QUrl::FullyEncoded); }

    test::ConsoleTestHost console;
    std::mutex mutex;
    // In neither alphabetical nor numeric order, so a picker that shows the reply as it came fails
    // the sorting check.
    QJsonArray clients{client(clientA, u"Client 10"_qs), client(clientB, u"Client 2"_qs), client(clientC, u"alpha"_qs)};
    AgentDeploymentModel::Services services;
    QList<QUrl> opened;
    bool mailOpens = true;
    QList<AgentDeploymentModel::SavePanelRequest> panels;
    std::optional<QString> panelAnswer;
    QTemporaryDir temporary;
    QTemporaryDir target;
    WorkspaceCardStyle cardStyle;
    std::unique_ptr<test::ViewTestHost> host;
    AgentDeployment* view = nullptr;
};

} // namespace

TEST_F(AgentDeploymentTest, WithoutManageOnlyTheInstallerAndTheStatusLine)
{
    show(false, device());
    // The accessors return null here: the sections are absent, not just hidden, so there is
    // nothing to enable by mistake.
    EXPECT_FALSE(view->assignmentBox());
    EXPECT_FALSE(view->clientsBox());
    EXPECT_TRUE(view->installerBox()->isVisible());
    EXPECT_EQ(view->installerBox()->title(), u"Install macOS Agent on This Mac");
    EXPECT_EQ(view->openInstallerButton()->text(), u"Open Verified Mac Agent Installer…");
    QStringList boxes;
    for (QGroupBox* box : view->findChildren<QGroupBox*>())
        boxes.append(box->title());
    EXPECT_EQ(boxes, QStringList{u"Install macOS Agent on This Mac"_qs});
    // Without the right to manage, the tab must not even ask for the clients.
    EXPECT_TRUE(requestsTo(u"/v1/clients"_qs).isEmpty());
    EXPECT_FALSE(view->messageLabel()->isVisible());
    EXPECT_TRUE(host->saveScreenshots(u"deployment-without-manage"_qs));
}

TEST_F(AgentDeploymentTest, ClientsAreListedAsPeopleSortAndCreated)
{
    show(true, device());
    ASSERT_EQ(requestsTo(u"/v1/clients"_qs).size(), 1);
    QStringList items;
    for (int i = 0; i < view->clientPicker()->count(); ++i)
        items.append(view->clientPicker()->itemText(i));
    // The ad-hoc entry stays on top. The others are sorted without regard to case and with digits
    // read as numbers: alpha before Client, 2 before 10. Comparing code units would give Client
    // 10, Client 2, alpha.
    EXPECT_EQ(items, (QStringList{u"Ad-hoc / Client chosen at enrollment"_qs, u"alpha"_qs, u"Client 2"_qs, u"Client 10"_qs}));
    EXPECT_FALSE(view->messageLabel()->isVisible());
    EXPECT_EQ(view->deviceNameField()->text(), u"FRONT-DESK");
    EXPECT_EQ(view->deviceUserField()->text(), u"reception");
    EXPECT_TRUE(host->saveScreenshots(u"deployment-with-manage"_qs));

    // A chosen client missing from a reload goes back to ad-hoc.
    chooseClient(clientB);
    EXPECT_EQ(model().clientID()->raw(), clientB);
    {
        const std::lock_guard lock(mutex);
        clients = QJsonArray{client(clientA, u"Client 10"_qs)};
    }
    QTest::mouseClick(view->refreshClientsButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model().clientID());
    EXPECT_EQ(view->clientPicker()->currentIndex(), 0);
    EXPECT_FALSE(view->messageLabel()->isVisible());

    // The name: not blank, at most 128 UTF-16 units as typed, sent trimmed.
    const struct {
        // The limit counts the spaces: a space, 127 letters and a space make 129 units and are
        // refused, though trimming would leave 127. The order of the rows matters, because the
        // last name stays in the field and is the one created below.
        QString typed;
        bool enabled;
    } names[] = {{u"   "_qs, false}, {QString(129, u'n'), false}, {u" "_qs + QString(127, u'n') + u" "_qs, false},
                 {QString(128, u'n'), true}, {u"  Marina Dental  "_qs, true}};
    for (const auto& n : names) {
        view->clientNameField()->clear();
        QTest::keyClicks(view->clientNameField(), n.typed);
        EXPECT_EQ(view->createClientButton()->isEnabled(), n.enabled) << n.typed.size();
    }
    service().on("POST", QStringLiteral("/v1/clients"), [this](const test::FakeRequest&, test::FakeReply& reply) {
        const std::lock_guard lock(mutex);
        // Added before the reply goes out, so the reload after the creation already contains the
        // client and can select it.
        clients.append(client(clientC, u"Marina Dental"_qs));
        reply.sendJson(200, client(clientC, u"Marina Dental"_qs));
    });
    view->clientTypePicker()->setCurrentIndex(1);
    QTest::mouseClick(view->createClientButton(), Qt::LeftButton);
    settle();
    // In order: the load on opening, the refresh, the creation and the reload after it. Index 2 is
    // therefore the POST.
    ASSERT_EQ(requestsTo(u"/v1/clients"_qs).size(), 4);
    const test::FakeRequest created = requestsTo(u"/v1/clients"_qs)[2];
    EXPECT_EQ(created.method, "POST");
    EXPECT_EQ(bodyOf(created), (QJsonObject{{u"name"_qs, u"Marina Dental"_qs}, {u"type"_qs, u"residential"_qs}}));
    // A blank name disables the button, so a second press cannot create the client again.
    EXPECT_EQ(view->clientNameField()->text(), QString());
    EXPECT_EQ(model().clientID()->raw(), clientC);
    EXPECT_EQ(view->clientPicker()->currentText(), u"Marina Dental");
    EXPECT_EQ(view->messageLabel()->text(), u"Created Marina Dental.");

    // A refused request shows the service's text and does not sign out.
    service().on("GET", QStringLiteral("/v1/clients"), [](const test::FakeRequest&, test::FakeReply& reply) {
        test::FakeManagementService::sendError(reply, 401, u"Session expired"_qs);
    });
    QTest::mouseClick(view->refreshClientsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->messageLabel()->text(), u"Session expired (HTTP 401)");
    EXPECT_TRUE(console.model->account());
    // clientA and the new client are still there: a failed refresh keeps the last list instead of
    // emptying it.
    EXPECT_EQ(model().clients().size(), 2);
}

TEST_F(AgentDeploymentTest, TheClientCodeGoesOnlyToTheClipboard)
{
    const QString code = QStringLiteral("0123456789ABCDEF0123");
    // The handler captures this by reference, so assigning to it sets the code in the next reply.
    QString answer;
    service().on("POST", QStringLiteral("/v1/client-code"), [&answer](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{QStringLiteral("code"), answer}});
    });
    show(true);
    EXPECT_FALSE(view->rotateCodeButton()->isEnabled());
    chooseClient(clientB);
    EXPECT_TRUE(view->rotateCodeButton()->isEnabled());

    // Presses the button, answers the question and waits for the outcome. The dialog has to be
    // open when the click returns, so the tab must not show it with exec(), which would block here
    // until somebody answered.
    const auto rotate = [&](bool accept) {
        QTest::mouseClick(view->rotateCodeButton(), Qt::LeftButton);
        QMessageBox* dialog = view->codeDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(model().codeWarning());
        EXPECT_EQ(dialog->text(), u"Generate a new code for the selected client?");
        EXPECT_EQ(dialog->informativeText(),
                  u"Any previous joining code for this client stops working. Enrolled devices stay connected.");
        QAbstractButton* button = nullptr;
        // With `accept` true this picks the button with that label, otherwise one with another
        // label. Going by text avoids relying on the order of the buttons, which QMessageBox
        // arranges by platform.
        for (QAbstractButton* b : dialog->buttons())
            if ((b->text() == u"Generate New Code") == accept)
                button = b;
        ASSERT_TRUE(button);
        button->click();
        EXPECT_FALSE(model().codeWarning());
        settle();
    };

    // Cancelling sends nothing.
    rotate(false);
    EXPECT_TRUE(requestsTo(u"/v1/client-code"_qs).isEmpty());

    // The good code has 20 characters with upper-case letters. These have lower-case letters, 19
    // characters, 21, and a trailing line break; after each of them there must be nothing to copy.
    for (const QString& bad : {code.toLower(), code.left(19), code + u'0', code + u'\n'}) {
        answer = bad;
        rotate(true);
        EXPECT_EQ(view->messageLabel()->text(), u"The service returned an invalid client code.");
        EXPECT_FALSE(view->copyCodeButton()->isVisible());
    }
    answer = code;
    rotate(true);
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/client-code"_qs).last()), (QJsonObject{{u"clientId"_qs, clientB}}));
    EXPECT_EQ(view->messageLabel()->text(), u"Client code generated.");
    EXPECT_TRUE(view->copyCodeButton()->isVisible());
    // Ignoring case also finds a code that is displayed in lower case. Tooltips and accessible
    // texts are searched too, because a screen reader would speak them.
    for (const QString& text : shownTexts(host->window()))
        EXPECT_FALSE(text.contains(code, Qt::CaseInsensitive)) << text.toStdString();

    // Another client: the code is gone.
    chooseClient(clientA);
    // A code belongs to the client it was made for, so it must not be offered under another one.
    EXPECT_FALSE(view->copyCodeButton()->isVisible());
    chooseClient(clientB);
    rotate(true);
    QGuiApplication::clipboard()->setText(u"before"_qs);
    QTest::mouseClick(view->copyCodeButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    // Copying uses the code up: the button disappears and the code cannot be copied a second time.
    EXPECT_FALSE(view->copyCodeButton()->isVisible());
    EXPECT_EQ(view->messageLabel()->text(), u"Client code copied. Share it privately.");
    for (const QString& text : shownTexts(host->window()))
        EXPECT_FALSE(text.contains(code, Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(AgentDeploymentTest, AssignmentSendsTheNameTrimmedAndTheUserAsTyped)
{
    service().on("POST", QStringLiteral("/v1/devices/*/assign"), [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{});
    });
    show(true, device());
    const qsizetype listsBefore = requestsTo(u"/v1/devices"_qs).size();
    view->deviceNameField()->setText(u"  Reception PC \n"_qs);
    // QLineEdit emits textEdited only for edits by the user, not for setText, so the signal is
    // raised by hand to pass the text on.
    view->deviceNameField()->textEdited(view->deviceNameField()->text());
    view->deviceUserField()->clear();
    QTest::keyClicks(view->deviceUserField(), u" front desk "_qs);
    QTest::mouseClick(view->saveDeviceButton(), Qt::LeftButton);
    settle();
    const auto sent = requestsTo(u"/v1/devices/"_qs + deviceID + u"/assign"_qs);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // For the ad-hoc entry clientId is sent as null, not left out. The name loses its outer spaces
    // and the line break, while the user keeps the blanks on both sides.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{u"clientId"_qs, QJsonValue::Null},
                                            {u"deviceName"_qs, u"Reception PC"_qs},
                                            {u"deviceUser"_qs, u" front desk "_qs}}));
    EXPECT_EQ(view->messageLabel()->text(), u"Updated the device and its client assignment.");
    // The exact path keeps the assign request out of this count, so the difference of one is a
    // single reload of the device list.
    EXPECT_EQ(requestsTo(u"/v1/devices"_qs).size(), listsBefore + 1);

    chooseClient(clientA);
    view->deviceUserField()->setText(QString(129, u'u'));
    view->deviceUserField()->textEdited(view->deviceUserField()->text());
    EXPECT_FALSE(view->saveDeviceButton()->isEnabled());
    view->deviceUserField()->setText(QString());
    view->deviceUserField()->textEdited(QString());
    QTest::mouseClick(view->saveDeviceButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/devices/"_qs + deviceID + u"/assign"_qs).last()).value(u"clientId").toString(), clientA);

    // A new device refills the fields; a revoked one or none shows no section.
    view->setSelected(device(true));
    EXPECT_FALSE(view->selectedDeviceSection()->isVisible());
    view->setSelected(std::nullopt);
    EXPECT_FALSE(view->selectedDeviceSection()->isVisible());
    EXPECT_EQ(view->deviceNameField()->text(), QString());
}

TEST_F(AgentDeploymentTest, InvitationsAreCopiedOrMailed)
{
    answerInvitations(goodLink());
    show(true);
    QTest::mouseClick(view->copyInvitationButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), goodLink());
    EXPECT_EQ(view->messageLabel()->text(), u"Agent invitation copied.");
    // Unlike an assignment, which sends null, an invitation for the ad-hoc entry has no clientId
    // key at all.
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/distribution"_qs).last()), (QJsonObject{{u"reusable"_qs, false}}));

    view->reusableToggle()->click();
    chooseClient(clientC);
    QTest::mouseClick(view->emailInvitationButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/distribution"_qs).last()),
              (QJsonObject{{u"reusable"_qs, true}, {u"clientId"_qs, clientC}}));
    ASSERT_EQ(opened.size(), 1);
    const QUrl mail = opened.first();
    EXPECT_EQ(mail.scheme(), u"mailto");
    EXPECT_EQ(mail.path(), QString());
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(u"subject"_qs, QUrl::FullyDecoded), u"Orvane remote support invitation");
    EXPECT_EQ(query.queryItemValue(u"body"_qs, QUrl::FullyDecoded),
              u"Open the link to download and enroll your Orvane support agent.\n\n"_qs + goodLink());
    EXPECT_EQ(view->messageLabel()->text(), u"Invitation opened in your mail app.");

    // A link with "&" and "=" stays inside the body.
    const QUrl odd(u"https://example.test/download?a=1&b=2#invite=x"_qs);
    // Unescaped, the & would end the body after a=1 and the # would start a fragment of the mail
    // address itself. The decoded item has to give back the whole link.
    EXPECT_EQ(QUrlQuery(AgentDeploymentModel::invitationMail(odd)).queryItemValue(u"body"_qs, QUrl::FullyDecoded),
              u"Open the link to download and enroll your Orvane support agent.\n\n"_qs + odd.toString(QUrl::FullyEncoded));

    mailOpens = false;
    QTest::mouseClick(view->emailInvitationButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->messageLabel()->text(), u"Could not open your default mail app.");

    // A link that does not pass is neither copied nor mailed.
    for (const QString& link : {goodLink().replace(u"#"_qs, u"?x=1#"_qs), service_base() + u"/other#invite="_qs + token,
                                service_base() + u"/download#invite="_qs + token.left(42)}) {
        // The three links add a query, change the path, and shorten the token to 42 characters.
        // The clipboard is preset so that a copy would be noticed.
        answerInvitations(link);
        QGuiApplication::clipboard()->setText(u"before"_qs);
        QTest::mouseClick(view->copyInvitationButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before");
        EXPECT_TRUE(view->messageLabel()->text() == u"The management service returned an invalid invitation."
                    || view->messageLabel()->text() == u"The invitation does not match the management service.")
            << view->messageLabel()->text().toStdString();
    }
}

TEST_F(AgentDeploymentTest, PackagesAskForTheFileFirstAndKeepItsExtension)
{
    answerInvitations(goodLink());
    show(true);
    // Cancelled: nothing sent, no message.
    QTest::mouseClick(view->exportWindowsButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].suggestedName, u"Orvane-Agent-Setup.exe");
    // The panel comes before the request, so cancelling it leaves no unused invitation on the
    // service.
    EXPECT_TRUE(requestsTo(u"/v1/distribution"_qs).isEmpty());
    EXPECT_FALSE(view->messageLabel()->isVisible());

    const struct {
        // These pointers belong to the present tab, so the table can be filled only after show().
        QPushButton* button;
        const char16_t* name;
        const char16_t* error;
    } wrong[] = {
        {view->exportMacPackageButton(), u"Agent.pkg", u"Keep the .zip extension for the Mac agent package."},
        {view->exportWindowsButton(), u"Setup", u"Keep the .exe extension for the Windows installer."},
    };
    for (const auto& w : wrong) {
        panelAnswer = QDir(target.path()).filePath(QString::fromUtf16(w.name));
        QTest::mouseClick(w.button, Qt::LeftButton);
        settle();
        EXPECT_EQ(view->messageLabel()->text(), QStringView(w.error));
    }
    // The extension is checked before the service is asked, so a wrong name creates no invitation
    // either.
    EXPECT_TRUE(requestsTo(u"/v1/distribution"_qs).isEmpty());

    // An upper-case extension is accepted; the installer is placed privately.
    QByteArray installer("MZ");
    const QByteArray configuration = QJsonDocument(QJsonObject{{u"enrollment"_qs, token},
                                                               {u"endpoint"_qs, service_base()},
                                                               {u"support"_qs, true}})
                                         .toJson(QJsonDocument::Compact);
    // The parts in order: header, filler, configuration, its length in 4 bytes, and the marker at
    // the very end.
    installer += QByteArray(100, '\0') + configuration;
    const quint32 length = quint32(configuration.size());
    // Low byte first: a length of 300 would give 2c 01 00 00. Only two bytes are computed, which
    // is enough up to 65535.
    installer += QByteArray(1, char(length & 0xff)) + QByteArray(1, char(length >> 8)) + QByteArray(2, '\0') + "OVAGCFG1";
    service().on("POST", QStringLiteral("/v1/distribution/download"), [installer](const test::FakeRequest&, test::FakeReply& reply) {
        reply.send(200, installer, HttpHeaders{{"Content-Type", "application/octet-stream"}});
    });
    panelAnswer = QDir(target.path()).filePath(u"Setup.EXE"_qs);
    QTest::mouseClick(view->exportWindowsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->messageLabel()->text(), u"Saved Setup.EXE.");
    QFile placed(*panelAnswer);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), installer);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(*panelAnswer).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Setup.EXE"_qs});
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/distribution/download"_qs).last()).value(u"platform").toString(), u"windows");

    // A wrong media type ends it with its text.
    service().on("POST", QStringLiteral("/v1/distribution/download"), [](const test::FakeRequest&, test::FakeReply& reply) {
        // panelAnswer still names the file saved above, so this press passes the extension check
        // and gets as far as the download.
        reply.send(200, "<html>", HttpHeaders{{"Content-Type", "text/html"}});
    });
    QTest::mouseClick(view->exportWindowsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->messageLabel()->text(), u"The server did not return a Windows installer.");
}

TEST_F(AgentDeploymentTest, EnrollmentFileRevokeAndOneOperationAtATime)
{
    service().on("POST", QStringLiteral("/v1/invitations"), [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{{u"token"_qs, token}, {u"expiresInSeconds"_qs, 3600}});
    });
    show(true);
    panelAnswer = QDir(target.path()).filePath(u"Orvane Enrollment.json"_qs);
    QTest::mouseClick(view->exportEnrollmentButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(panels.last().suggestedName, u"Orvane Enrollment.json");
    // Without a client the mode is adhoc. With one chosen, as below, it is predefined and the
    // client's id is added.
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/invitations"_qs).last()),
              (QJsonObject{{u"deployment"_qs, true}, {u"mode"_qs, u"adhoc"_qs}}));
    // The loopback service is not the built-in one: the file is refused.
    EXPECT_EQ(view->messageLabel()->text(), u"The service returned an invalid Mac enrollment invitation.");
    chooseClient(clientA);
    QTest::mouseClick(view->exportEnrollmentButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bodyOf(requestsTo(u"/v1/invitations"_qs).last()),
              (QJsonObject{{u"deployment"_qs, true}, {u"mode"_qs, u"predefined"_qs}, {u"clientId"_qs, clientA}}));

    service().on("POST", QStringLiteral("/v1/distribution/revoke"), [](const test::FakeRequest&, test::FakeReply& reply) {
        reply.sendJson(200, QJsonObject{});
    });
    QTest::mouseClick(view->revokeButton(), Qt::LeftButton);
    ASSERT_TRUE(view->revokeDialog());
    EXPECT_TRUE(model().warning());
    EXPECT_EQ(view->revokeDialog()->text(), u"Revoke hosted invitations in your client scope?");
    EXPECT_EQ(view->revokeDialog()->informativeText(),
              u"These links will stop enrolling devices. Existing devices stay connected.");
    for (QAbstractButton* b : view->revokeDialog()->buttons())
        if (b->text() == u"Revoke Invitations")
            b->click();
    EXPECT_FALSE(model().warning());
    settle();
    const auto revoked = requestsTo(u"/v1/distribution/revoke"_qs);
    ASSERT_EQ(revoked.size(), 1);
    EXPECT_EQ(revoked[0].method, "POST");
    // Compared as bytes, because bodyOf would turn a missing body into the same empty object as
    // this one.
    EXPECT_EQ(revoked[0].body, "{}");
    EXPECT_EQ(view->messageLabel()->text(), u"Hosted invitations revoked.");

    // While a save panel waits, the tab is busy and refuses every other press.
    std::function<void(std::optional<QString>)> pending;
    // Stores `done` instead of calling it, as a panel does that still waits for its answer. The
    // operation stays open, and the model busy, until `pending` is called further down.
    model().perform([&pending](AgentDeploymentModel::Done done) {
        pending = [done](std::optional<QString>) { done(nullptr); };
    });
    EXPECT_TRUE(model().busy());
    EXPECT_FALSE(view->column()->isEnabled());
    const qsizetype before = console.service.requests().size();
    // Called on the model itself, past the disabled column, so the model has to refuse these on
    // its own.
    model().revoke();
    model().invite(false);
    model().refreshClients();
    QApplication::processEvents();
    EXPECT_EQ(console.service.requests().size(), before);
    pending(std::nullopt);
    // Checked without settle(): the model must be free as soon as `done` has been called.
    EXPECT_FALSE(model().busy());
    EXPECT_TRUE(view->column()->isEnabled());
}

TEST_F(AgentDeploymentTest, TheVerifiedInstallerPanelMayBeCancelled)
{
    QStringList asked;
    services.installer.choosePackage = [&asked](const QString& message, std::function<void(std::optional<QString>)> answer) {
        asked.append(message);
        answer(std::nullopt);
    };
    // An unsigned console opens no panel.
    services.installer.signingTeam = [] { return std::optional<QString>(); };
    show(false);
    QTest::mouseClick(view->openInstallerButton(), Qt::LeftButton);
    settle();
    // The signing team is looked up first, so an unsigned console gets its message before the user
    // has to pick a file.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(view->messageLabel()->text(), u"Updates require a Developer ID–signed app.");

    services.installer.signingTeam = [] { return std::optional<QString>(u"TEAM123456"_qs); };
    // A new tab picks up the changed hook and starts without the message of the earlier one.
    show(false);
    QTest::mouseClick(view->openInstallerButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, QStringList{u"Select the notarized Orvane Agent update package from your administrator."_qs});
    // As with the save panel, cancelling is not a failure and leaves no message.
    EXPECT_FALSE(view->messageLabel()->isVisible());
}
