/*
 * Checks that an address reaches the desktop's handler unchanged, and that an empty one is refused
 * without reaching it.
 */
#include "desktop/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// Stands in for the browser: QDesktopServices hands https addresses to it.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void openUrl(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(DesktopUrlOpenerTest, HandsTheAddressToTheDesktop)
{
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    ov::DesktopUrlOpener opener;
    const QUrl url(QStringLiteral("https://manage.quenby.dev/portal/?orvane=4F9A0C7E"));
    EXPECT_TRUE(opener.open(url));
    EXPECT_EQ(browser.opened, QList<QUrl>{url});
    EXPECT_FALSE(opener.open(QUrl()));
    EXPECT_EQ(browser.opened.size(), 1);
    // The registration is global to the process and points to a local object, so it must be
    // removed before that object goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "DesktopUrlOpenerTest.moc"
