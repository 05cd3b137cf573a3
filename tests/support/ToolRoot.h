#pragma once

// A tool root for collector tests: a temporary folder that stands in for "/"
// and holds small /bin/sh scripts at the absolute paths of the macOS tools.
// Collectors take the root as an argument and find each tool through
// LocalDiagnostics::toolPath(root, "/usr/sbin/sysctl"); production passes "/".
//
//     ov::test::ToolRoot tools;
//     tools.addTool("/usr/sbin/sysctl", {"-n", "hw.model"}, "MacBookPro18,3\n");
//     tools.addTool("/usr/bin/sw_vers", ov::test::fixture("macos/sw_vers.txt"));
//     tools.addTool("/usr/sbin/pmset", "", 1);             // prints nothing, exits 1
//     tools.addScript("/usr/bin/log", "exec sleep 30");    // never ends
//     const auto block = collectSomething(tools.path(), stop);
//     EXPECT_EQ(tools.calls("/usr/sbin/sysctl"), (QList<QStringList>{{"-n", "hw.model"}}));
//
// A tool that was never added is missing, as on a Mac without it, and the
// runner reports the launch error. A tool added with argument lists answers
// only those exact lists; any other call prints "unexpected arguments" on
// standard error and exits 64, so a wrong argument vector shows in the block.
// Every run appends its arguments to a log that calls() reads back.
// The scripts run with the runner's environment (PATH=/usr/bin:/bin:...).

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov::test {

class ToolRoot {
public:
    ToolRoot() { EXPECT_TRUE(dir_.isValid()) << "cannot create a tool root"; }

    // The root to hand to the collector.
    QString path() const { return dir_.filePath(QStringLiteral("root")); }
    // Where the stand-in for `toolPath` lies.
    QString file(const QString& toolPath) const { return path() + toolPath; }

    // A tool that prints `output` whatever its arguments and exits with `status`.
    void addTool(const QString& toolPath, const QByteArray& output, int status = 0)
    {
        tools_[toolPath].fallback = reply(output, status);
        writeScript(toolPath);
    }

    // A tool that answers the exact argument list `arguments` with `output`
    // and `status`. Add several lists for one tool as needed.
    void addTool(const QString& toolPath, const QStringList& arguments, const QByteArray& output, int status = 0)
    {
        tools_[toolPath].cases.append({arguments, reply(output, status)});
        writeScript(toolPath);
    }

    // A tool whose body is the given shell text (after the argument log).
    void addScript(const QString& toolPath, const QByteArray& body)
    {
        tools_[toolPath].fallback = body;
        writeScript(toolPath);
    }

    // The argument lists of every run of the tool so far, oldest first.
    QList<QStringList> calls(const QString& toolPath) const
    {
        QFile log(logFile(toolPath));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> parts = log.readAll().split('\0');
        QList<QStringList> calls;
        qsizetype i = 0;
        while (i + 1 < parts.size()) {
            const int count = parts.at(i++).toInt();
            QStringList arguments;
            for (int k = 0; k < count && i < parts.size(); ++k)
                arguments << QString::fromUtf8(parts.at(i++));
            calls << arguments;
        }
        return calls;
    }

    // Single-quoted for /bin/sh.
    static QByteArray quoted(const QString& text)
    {
        QByteArray bytes = text.toUtf8();
        bytes.replace('\'', "'\\''");
        return '\'' + bytes + '\'';
    }

private:
    struct Tool {
        QList<std::pair<QStringList, QByteArray>> cases;
        QByteArray fallback = "printf 'unexpected arguments\\n' >&2\nexit 64\n";
    };

    QByteArray reply(const QByteArray& output, int status)
    {
        const QString data = dir_.filePath(QStringLiteral("data/%1").arg(++replies_));
        writeFile(data, output);
        return "/bin/cat " + quoted(data) + "\nexit " + QByteArray::number(status) + '\n';
    }

    QString logFile(const QString& toolPath) const
    {
        QString name = toolPath;
        name.replace(u'/', u'_');
        return dir_.filePath(QStringLiteral("calls/") + name);
    }

    void writeScript(const QString& toolPath)
    {
        EXPECT_TRUE(toolPath.startsWith(u'/')) << "tool paths are absolute: " << toolPath.toStdString();
        QDir().mkpath(dir_.filePath(QStringLiteral("calls")));
        const Tool& tool = tools_[toolPath];
        QByteArray script = "#!/bin/sh\nprintf '%s\\000' \"$#\" \"$@\" >> " + quoted(logFile(toolPath)) + '\n';
        for (const auto& [arguments, body] : tool.cases) {
            QByteArray test = "[ $# -eq " + QByteArray::number(arguments.size()) + " ]";
            for (qsizetype i = 0; i < arguments.size(); ++i)
                test += " && [ \"${" + QByteArray::number(i + 1) + "}\" = " + quoted(arguments.at(i)) + " ]";
            script += "if " + test + "; then\n" + body + "fi\n";
        }
        script += tool.fallback;
        writeFile(file(toolPath), script, 0755);
    }

    QTemporaryDir dir_;
    QHash<QString, Tool> tools_;
    int replies_ = 0;
};

} // namespace ov::test
