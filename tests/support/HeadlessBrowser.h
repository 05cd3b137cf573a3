#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ov::test {

// Loads local files in a fresh headless browser, each run with a profile of
// its own under a scratch folder the caller owns.
class HeadlessBrowser {
public:
    struct Result {
        QString dom;
        QString log;
    };

    explicit HeadlessBrowser(QString scratch) : scratch_(std::move(scratch)) {}

    // The browser's path; empty when it is not installed (deps/report-browser.txt lists it).
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // The document after its scripts ran, with the browser's console log.
    Result load(const QString& file)
    {
        const QString profile = scratch_ + QStringLiteral("/profile-") + QString::number(++runs_);
        QStringList arguments = {QStringLiteral("--headless"),
                                 QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--disable-quic"),
                                 QStringLiteral("--no-first-run"),
                                 QStringLiteral("--disable-background-networking"),
                                 QStringLiteral("--disable-component-update"),
                                 QStringLiteral("--disable-sync"),
                                 QStringLiteral("--enable-logging=stderr"),
                                 QStringLiteral("--v=0"),
                                 QStringLiteral("--user-data-dir=") + profile};
        // The browser's own sandbox refuses to start as root.
        if (::geteuid() == 0)
            arguments.append(QStringLiteral("--no-sandbox"));
        arguments << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(file).toString();

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), scratch_);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_ + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch_ + QStringLiteral("/cache"));
        QProcess browser;
        browser.setProcessEnvironment(environment);
        browser.start(executable(), arguments);
        EXPECT_TRUE(browser.waitForStarted(10'000));
        if (!browser.waitForFinished(90'000)) {
            browser.kill();
            browser.waitForFinished(10'000);
            ADD_FAILURE() << "the browser did not finish";
        }
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
        return {QString::fromUtf8(browser.readAllStandardOutput()), QString::fromUtf8(browser.readAllStandardError())};
    }

private:
    QString scratch_;
    int runs_ = 0;
};

} // namespace ov::test
