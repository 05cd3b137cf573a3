/*
 * Exercises the SSH and WinRM connection sheets as a user would, by typing, clicking and pressing
 * keys. For each sheet a small case struct shows it and records what its connect callback
 * receives, so an empty optional or a zero count means that nothing was handed over. The tests
 * cover which entries are refused, what is trimmed and what is passed on. They also check that a
 * password does not stay in the sheet after it closes.
 */
#include "app/SSHTargetSheet.h"
#include "app/WinRMTargetSheet.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::test;
using namespace Qt::StringLiterals;

namespace {

// Repeats the pass because handling one event can post others, such as layout and paint requests
// after a show.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Saves one image per scheme and leaves the sheet in the dark one. The suffixes decay to plain
// pointers inside the pairs, so both fit one list despite their different lengths.
void screenshot(QDialog* sheet, const QString& name)
{
    for (auto [scheme, suffix] : {std::pair{WorkspaceTheme::Scheme::light, u"-light"},
                                  std::pair{WorkspaceTheme::Scheme::dark, u"-dark"}}) {
        WorkspaceTheme::applyScheme(sheet, scheme);
        settle();
        EXPECT_TRUE(sheet->grab().save(screenshotPath(name + QString::fromUtf16(suffix))));
    }
}

// Skips fields hidden by the sheet's current mode. The expected lists also depend on the order in
// which findChildren returns the fields.
QStringList placeholders(const QDialog& sheet)
{
    QStringList texts;
    for (const QLineEdit* field : sheet.findChildren<QLineEdit*>())
        if (field->isVisibleTo(&sheet))
            texts.append(field->placeholderText());
    return texts;
}

// --- SSH ---

struct SSHSheetCase {
    // Declared before the sheet, so it is still alive while the sheet is destroyed. The callback
    // captures this struct's address, so a case must stay where it was built.
    std::optional<MacSSHTarget> connected;
    std::unique_ptr<SSHTargetSheet> sheet;
    explicit SSHSheetCase(QString host = {}, QString user = u"admin"_s, QString port = u"22"_s)
        : sheet(std::make_unique<SSHTargetSheet>(std::move(host), std::move(user), std::move(port),
                                                 [this](const MacSSHTarget& target) { connected = target; }))
    {
        sheet->show();
        settle();
    }
};

TEST(SSHTargetSheetTest, TextsAndScreenshot)
{
    SSHSheetCase c(u"mac01.example.com"_s);
    EXPECT_EQ(c.sheet->width(), SSHTargetSheet::sheetWidth);
    EXPECT_EQ(c.sheet->findChild<QLabel*>(u"sheetTitle"_s)->text(), u"Connect to a Mac via SSH");
    EXPECT_EQ(placeholders(*c.sheet),
              (QStringList{u"Hostname or IPv4 address"_s, u"Remote short username"_s, u"Port"_s}));
    EXPECT_EQ(c.sheet->cancelButton()->text(), u"Cancel");
    EXPECT_EQ(c.sheet->connectButton()->text(), u"Connect");
    screenshot(c.sheet.get(), u"ssh-target-sheet"_s);
}

TEST(SSHTargetSheetTest, ThePortIsUsedAsTypedAndHostAndUserAreTrimmed)
{
    // Spaces around the port are not trimmed, and zero or an empty port is refused too. Each
    // refusal keeps the sheet open, shows the issue and calls nothing.
    for (const QString& port : {u" 22"_s, u"22 "_s, u"0"_s, u""_s}) {
        SSHSheetCase c(u"mac01"_s, u"admin"_s, port);
        QTest::mouseClick(c.sheet->connectButton(), Qt::LeftButton);
        EXPECT_FALSE(c.connected) << port.toStdString();
        EXPECT_TRUE(c.sheet->isVisible());
        EXPECT_EQ(c.sheet->issue(), u"Enter a Mac hostname or IPv4 address, short username, and valid SSH port.");
        EXPECT_TRUE(c.sheet->findChild<QLabel*>(u"issue"_s)->isVisible());
    }
    SSHSheetCase c(u"  mac01  "_s, u" admin "_s, u"2222"_s);
    // Taken before Return is pressed, because accepting closes the sheet.
    screenshot(c.sheet.get(), u"ssh-target-sheet-filled"_s);
    QTest::keyClick(c.sheet->hostField(), Qt::Key_Return);
    ASSERT_TRUE(c.connected);
    // The label shows the trimmed values: "  mac01  " and " admin " give admin@mac01:2222.
    EXPECT_EQ(c.connected->label(), u"admin@mac01:2222");
    EXPECT_EQ(c.sheet->result(), QDialog::Accepted);
}

TEST(SSHTargetSheetTest, EscapeCancelsWithoutConnecting)
{
    // All entries are valid here, so Escape is the sole reason that nothing connects.
    SSHSheetCase c(u"mac01"_s);
    QTest::keyClick(c.sheet->hostField(), Qt::Key_Escape);
    EXPECT_FALSE(c.connected);
    EXPECT_FALSE(c.sheet->isVisible());
    EXPECT_EQ(c.sheet->result(), QDialog::Rejected);
}

// --- WinRM ---

struct WinRMSheetCase {
    std::optional<QString> host;
    std::optional<WinRMConfiguration> configuration;
    // Shows a double submission as 2, which the optionals alone would hide because the second call
    // overwrites the first.
    int calls = 0;
    std::unique_ptr<WinRMTargetSheet> sheet;
    explicit WinRMSheetCase(QString initialHost = u"pc01"_s, quint16 port = 5986, bool preferCredentials = false)
        : sheet(std::make_unique<WinRMTargetSheet>(initialHost, port, preferCredentials,
                                                   [this](const QString& h, const WinRMConfiguration& c) {
                                                       ++calls;
                                                       host = h;
                                                       configuration = c;
                                                   }))
    {
        sheet->show();
        settle();
    }
    // Replaces the text through key events instead of setText, so the field treats it as user
    // input. Empty text just clears the field.
    void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        if (!text.isEmpty())
            QTest::keyClicks(field, text);
    }
};

TEST(WinRMTargetSheetTest, TextsAndModes)
{
    // A port other than the helper's default shows that the sheet displays the one it was given.
    WinRMSheetCase c(u"pc01"_s, 15986);
    EXPECT_EQ(c.sheet->width(), WinRMTargetSheet::sheetWidth);
    EXPECT_EQ(c.sheet->findChild<QLabel*>(u"sheetTitle"_s)->text(), u"Connect to a Windows PC");
    EXPECT_EQ(c.sheet->portField()->text(), u"15986");
    EXPECT_EQ(placeholders(*c.sheet), (QStringList{u"PC hostname or FQDN"_s, u"WinRM HTTPS port"_s}));
    const QComboBox* picker = c.sheet->authenticationPicker();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), u"Existing Kerberos sign-in");
    EXPECT_EQ(picker->itemText(1), u"Windows username and password");
    // Kerberos needs no account entries, so a host and port are enough to connect.
    EXPECT_TRUE(c.sheet->connectButton()->isEnabled());
    screenshot(c.sheet.get(), u"winrm-target-sheet"_s);

    WinRMSheetCase credentials(u"pc01"_s, 5986, true);
    EXPECT_EQ(placeholders(*credentials.sheet),
              (QStringList{u"PC hostname or FQDN"_s, u"WinRM HTTPS port"_s, u"DOMAIN\\username or PC\\username"_s,
                           u"Windows password"_s}));
    EXPECT_EQ(credentials.sheet->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(credentials.sheet->connectButton()->isEnabled());
    QTest::keyClicks(credentials.sheet->usernameField(), u"CORP\\ana"_s);
    // A username alone is not enough; the button waits for the password as well.
    EXPECT_FALSE(credentials.sheet->connectButton()->isEnabled());
    QTest::keyClicks(credentials.sheet->passwordField(), u"secret"_s);
    EXPECT_TRUE(credentials.sheet->connectButton()->isEnabled());
    QTest::mouseClick(credentials.sheet->portField(), Qt::LeftButton);
    // A letter in the port makes Connect refuse the entry, so the sheet stays open for the
    // screenshot and the steps after it.
    QTest::keyClick(credentials.sheet->portField(), Qt::Key_A);
    QTest::mouseClick(credentials.sheet->connectButton(), Qt::LeftButton);
    settle();
    screenshot(credentials.sheet.get(), u"winrm-target-sheet-credentials"_s);

    // Back to Kerberos: the fields hide, what was typed stays, nothing of it is handed over.
    credentials.sheet->setAuthentication(WinRMTargetSheet::Authentication::integrated);
    EXPECT_TRUE(credentials.sheet->accountFields()->isHidden());
    EXPECT_EQ(credentials.sheet->usernameField()->text(), u"CORP\\ana");
    // Removes the letter typed earlier, which would still block the connection.
    credentials.type(credentials.sheet->portField(), u"5986"_s);
    QTest::keyClick(credentials.sheet->hostField(), Qt::Key_Return);
    ASSERT_TRUE(credentials.configuration);
    EXPECT_EQ(credentials.configuration->authentication.kind(), WinRMAuthentication::Kind::integrated);
    // The password is cleared on connecting even though the integrated sign-in did not use it.
    EXPECT_TRUE(credentials.sheet->passwordField()->text().isEmpty());
}

TEST(WinRMTargetSheetTest, PortsAreCheckedBeforeHosts)
{
    const QString invalid = WinRMTargetSheet::invalidEntry;
    // A case with an issue must be refused and one without must connect to the given endpoint.
    // "+5986" is accepted and comes out as 5986, while a space before or after the digits is
    // refused.
    const struct {
        QString host;
        QString port;
        std::optional<QString> issue;
        QString connected;
    } cases[] = {
        {u"pc01"_s, u""_s, invalid, {}},
        {u"bad host"_s, u""_s, invalid, {}},
        {u"pc01"_s, u"5986 "_s, invalid, {}},
        {u"pc01"_s, u" 5986"_s, invalid, {}},
        {u"pc01"_s, u"65536"_s, invalid, {}},
        {u"pc01"_s, u"59a"_s, invalid, {}},
        {u"pc01"_s, u"-5986"_s, invalid, {}},
        {u"pc01"_s, u"0"_s, u"Enter the Windows PC hostname and its WinRM HTTPS port."_s, {}},
        {u"This Mac"_s, u"5986"_s, invalid, {}},
        {u"admin@pc01"_s, u"5986"_s, invalid, {}},
        {u"pc01"_s, u"+5986"_s, std::nullopt, u"https://pc01:5986/wsman"_s},
        {u"  pc01  "_s, u"5986"_s, std::nullopt, u"https://pc01:5986/wsman"_s},
        {u"[fe80::1]"_s, u"65535"_s, std::nullopt, u"https://[fe80::1]:65535/wsman"_s},
    };
    for (const auto& item : cases) {
        WinRMSheetCase c(item.host);
        c.type(c.sheet->portField(), item.port);
        QTest::keyClick(c.sheet->portField(), Qt::Key_Return);
        // Adds the host and port to each failure message in the rest of the iteration, since all
        // cases share the same checks.
        SCOPED_TRACE((item.host + u'|' + item.port).toStdString());
        if (item.issue) {
            EXPECT_EQ(c.sheet->issue(), item.issue);
            EXPECT_EQ(c.calls, 0);
            EXPECT_TRUE(c.sheet->isVisible());
        } else {
            // Stops here if nothing was handed over, as the next lines dereference the
            // configuration.
            ASSERT_EQ(c.calls, 1);
            // The host is passed on without spaces or brackets: "[fe80::1]" arrives as fe80::1,
            // while the endpoint text keeps the brackets an IPv6 address needs in a URL.
            EXPECT_EQ(c.host, item.host.trimmed().remove(u'[').remove(u']'));
            EXPECT_EQ(c.configuration->target.endpointText(), item.connected);
            EXPECT_FALSE(c.sheet->isVisible());
        }
    }
    // With a valid port the same bad host gets a different message. In the table it is paired with
    // an empty port and gets the general one, which shows that the port is checked first.
    WinRMSheetCase blank(u"bad host"_s);
    QTest::keyClick(blank.sheet->hostField(), Qt::Key_Return);
    ASSERT_TRUE(blank.sheet->issue());
    EXPECT_NE(*blank.sheet->issue(), invalid) << "the target parser's own sentence";
}

TEST(WinRMTargetSheetTest, TheAccountIsTrimmedAndThePasswordLeavesWithTheSheet)
{
    WinRMSheetCase c(u"pc01"_s, 5986, true);
    QTest::keyClicks(c.sheet->usernameField(), u"  CORP\\ana\t"_s);
    // Spaces can belong to a password, so they must arrive unchanged, unlike those around the
    // username.
    QTest::keyClicks(c.sheet->passwordField(), u" pass word "_s);
    QTest::keyClick(c.sheet->passwordField(), Qt::Key_Return);
    ASSERT_EQ(c.calls, 1);
    EXPECT_EQ(c.configuration->authentication.kind(), WinRMAuthentication::Kind::windows);
    EXPECT_EQ(c.configuration->authentication.username(), u"CORP\\ana");
    EXPECT_EQ(c.configuration->authentication.password(), u" pass word ");
    // The sheet object still exists after closing, so the field has to be emptied explicitly.
    EXPECT_TRUE(c.sheet->passwordField()->text().isEmpty());

    WinRMSheetCase cancelled(u"pc01"_s, 5986, true);
    QTest::keyClicks(cancelled.sheet->usernameField(), u"ana"_s);
    QTest::keyClicks(cancelled.sheet->passwordField(), u"secret"_s);
    QTest::keyClick(cancelled.sheet->passwordField(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_FALSE(cancelled.sheet->isVisible());
    EXPECT_TRUE(cancelled.sheet->passwordField()->text().isEmpty());

    // No username is entered, so clearing the password on Cancel must not depend on a complete
    // form.
    WinRMSheetCase clicked(u"pc01"_s, 5986, true);
    QTest::keyClicks(clicked.sheet->passwordField(), u"secret"_s);
    QTest::mouseClick(clicked.sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(clicked.sheet->passwordField()->text().isEmpty());
    EXPECT_EQ(clicked.calls, 0);
}

} // namespace
