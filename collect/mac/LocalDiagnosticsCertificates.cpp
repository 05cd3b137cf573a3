/*
 * Asks the security tool for the certificates of one keychain and folds its many lines per
 * certificate into one row each. The parser carries the current hash and subject from line to
 * line, and a new hash line closes the certificate before it.
 */
#include "collect/mac/LocalDiagnosticsCertificates.h"

#include "collect/mac/CommandRunner.h"

#include <QFileInfo>

namespace ov::LocalDiagnostics {

namespace {

QString trimmedOfQuotesAndSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto strip = [](QChar c) { return c == u'"' || c == u' '; };
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QList<QStringList> certificateRows(const QString& detail, const QString& keychainPath)
{
    static const QString hashPrefix = QStringLiteral("SHA-256 hash:");
    static const QString labelAttribute = QStringLiteral("\"labl\"");
    const QString store = QFileInfo(keychainPath).fileName();

    QList<QStringList> rows;
    QString hash;
    QString subject;
    // Skips the empty state before the first hash line, but keeps a certificate that has only a
    // hash or only a label.
    auto flush = [&] {
        if (!subject.isEmpty() || !hash.isEmpty())
            rows << QStringList{store, subject, hash};
    };
    for (const QString& line : detailLines(detail)) {
        if (line.startsWith(hashPrefix)) {
            flush();
            hash = line.mid(hashPrefix.size()).trimmed();
            // Without this, a certificate that has no label would show the subject of the one
            // before it.
            subject.clear();
        } else if (line.contains(labelAttribute)) {
            const qsizetype equals = line.indexOf(u'=');
            // A line such as "labl"<blob>="Example Root" gives Example Root.
            if (equals >= 0)
                subject = trimmedOfQuotesAndSpaces(line.mid(equals + 1));
        }
    }
    // No further hash line follows the last certificate, so it is added here.
    flush();
    return rows;
}

DiagnosticBlock certificates(const QString& title, const QString& path, std::stop_token stop, const QString& toolRoot)
{
    const DiagnosticBlock block =
        toolBlock(toolRoot, title, QStringLiteral("/usr/bin/security"),
                  {QStringLiteral("find-certificate"), QStringLiteral("-a"), QStringLiteral("-Z"), path},
                  std::move(stop), 7, 500);
    return applyTableRule(block, {QStringLiteral("Store"), QStringLiteral("Subject"), QStringLiteral("SHA-256")},
                          [&](const QString& detail) { return certificateRows(detail, path); });
}

} // namespace ov::LocalDiagnostics
