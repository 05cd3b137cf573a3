/*
 * Drives the local cleanup side of the remediation page against real files in a temporary folder
 * tree. The fixture redirects the environment before a page is made, so home, Downloads, Trash and
 * temporary folder lie below one root. A cleanup runs in a fixed order: previewSelected() hands
 * out a panel, chosen() turns the picked files into candidates, and execute() moves them and adds
 * audit entries. Execution finishes later, so the tests pump events until working() is false
 * before they look at the trail or the disk.
 */
#include "operations/model/RemediationWorkspaceModel.h"
#include "platform/Error.h"
#include "support/TestSupport.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace test;

// The tests compare these texts exactly, so a change of wording in the model has to be made here
// too.
const QString outside = QStringLiteral("Select files directly inside the selected cleanup folder.");
const QString notRegular = QStringLiteral("Only regular files can be included in this preview.");
const QString changed = QStringLiteral("The file changed after preview. Select it again.");

// A home folder, a data folder (whose Trash the moves go to) and a temporary
// folder of their own, for the life of the test.
class RemediationCleanupTest : public testing::Test {
protected:
    RemediationCleanupTest()
    {
        // The old values are read before the first qputenv below, or the destructor would restore
        // the test's own paths.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "TMPDIR"})
            saved_.append({name, qgetenv(name)});
        QDir(root_.path()).mkpath(QStringLiteral("home/Downloads"));
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        QDir(root_.path()).mkpath(QStringLiteral("tmp-real"));
        // The temporary folder is a link on purpose: a path spelled through "tmp" and its resolved
        // form through "tmp-real" differ as strings but name the same place.
        QFile::link(root_.filePath(QStringLiteral("tmp-real")), root_.filePath(QStringLiteral("tmp")));
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath(QStringLiteral("data"))));
        qputenv("TMPDIR", QFile::encodeName(root_.filePath(QStringLiteral("tmp"))));
    }
    ~RemediationCleanupTest() override
    {
        for (const auto& [name, value] : saved_) {
            // qgetenv gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing, so isNull() tells which to unset. The destructor body runs
            // before root_ is destroyed, so the environment stops pointing at the folder before it
            // is removed.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QString home() const { return root_.filePath(QStringLiteral("home")); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    // The freedesktop.org home Trash lies in "Trash" below XDG_DATA_HOME, which the constructor
    // has set to the data folder.
    QString trash() const { return root_.filePath(QStringLiteral("data/Trash")); }
    // Puts a file directly into Downloads, where a candidate is acceptable, and gives the URL a
    // file panel would return for it.
    QUrl file(const QString& name, const QByteArray& content = "content\n")
    {
        writeFile(downloads() + u'/' + name, content);
        return QUrl::fromLocalFile(downloads() + u'/' + name);
    }
    // Turns the outcome of make() into text, so that refusals and acceptance fit in one table.
    // Only Error is caught; another exception would fail the test.
    static QString failure(const QUrl& url, const QString& directory)
    {
        try {
            RemediationCandidate::make(url, directory);
        } catch (const Error& error) {
            return error.description();
        }
        return QStringLiteral("(accepted)");
    }

    QTemporaryDir root_;
    QList<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(RemediationCleanupTest, ActionsAndTheirFolders)
{
    // The other tests depend on this: if directory() did not follow the redirected environment,
    // they would be aimed at the user's real folders.
    EXPECT_EQ(RemediationMacAction(RemediationMacAction::downloads).title(), "Clean User Downloads");
    EXPECT_EQ(RemediationMacAction(RemediationMacAction::temporary).title(), "Clean User Temporary Files");
    EXPECT_EQ(RemediationMacAction(RemediationMacAction::downloads).directory(), downloads());
    EXPECT_EQ(RemediationMacAction(RemediationMacAction::temporary).directory(), QDir::tempPath());
}

TEST_F(RemediationCleanupTest, CandidatesAreRegularFilesDirectlyInTheFolder)
{
    const QUrl plain = file(QStringLiteral("report.pdf"), "12345");
    writeFile(downloads() + QStringLiteral("/sub/nested.txt"), "x");
    writeFile(root_.filePath(QStringLiteral("elsewhere.txt")), "x");
    // The link's target is an acceptable file in the same folder, so a refusal can only come from
    // judging the link itself and not what it points to.
    QFile::link(downloads() + QStringLiteral("/report.pdf"), downloads() + QStringLiteral("/link.pdf"));
    QDir(downloads()).mkdir(QStringLiteral("Folder.app"));

    const RemediationCandidate candidate = RemediationCandidate::make(plain, downloads());
    EXPECT_EQ(candidate.size, 5);
    EXPECT_EQ(candidate.name(), "report.pdf");
    EXPECT_EQ(candidate.url, plain);
    // Standardized: no "." or ".." components.
    EXPECT_EQ(RemediationCandidate::make(QUrl::fromLocalFile(downloads() + "/sub/../report.pdf"), downloads()).url,
              plain);

    // The first three fail on their place: a subfolder, another folder, and a URL that is not a
    // local file though its path ends like an acceptable one. The last three lie directly in the
    // folder and fail on what is found there: a link, a directory, and nothing at all.
    const struct {
        QUrl url;
        QString expected;
    } cases[] = {
        {QUrl::fromLocalFile(downloads() + "/sub/nested.txt"), outside},
        {QUrl::fromLocalFile(root_.filePath("elsewhere.txt")), outside},
        {QUrl(QStringLiteral("https://example.com/Downloads/report.pdf")), outside},
        {QUrl::fromLocalFile(downloads() + "/link.pdf"), notRegular},
        {QUrl::fromLocalFile(downloads() + "/Folder.app"), notRegular},
        {QUrl::fromLocalFile(downloads() + "/gone.txt"),
         QStringLiteral("The file “gone.txt” could not be read: No such file or directory.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.url, downloads()), c.expected) << c.url.toString().toStdString();

    // The temporary folder is reached through a link: compared resolved.
    writeFile(root_.filePath("tmp-real/session.log"), "log");
    EXPECT_EQ(failure(QUrl::fromLocalFile(root_.filePath("tmp/session.log")),
                      RemediationMacAction(RemediationMacAction::temporary).directory()),
              "(accepted)");
}

TEST_F(RemediationCleanupTest, PreviewThenMoveToTheTrashOneAuditEntryPerFile)
{
    LocalWorkspaceModel workspace;
    RemediationAuditTrail trail;
    RemediationWorkspaceModel page(&workspace, nullptr, &trail, Bundle(QString()));
    page.shown();
    ASSERT_TRUE(page.showingMacActions());
    ASSERT_TRUE(page.canPreview());

    // For a local action this only describes the panel to open; no work starts until files are
    // chosen and executed, hence working() stays false.
    const auto panel = page.previewSelected();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directory, downloads());
    EXPECT_FALSE(page.working());
    const QList<QUrl> chosen{file("a.txt"), file("b.txt"), file("c.txt")};
    page.chosen(*panel, chosen);
    ASSERT_EQ(page.candidates().size(), 3);
    EXPECT_EQ(page.previewText(), "Move 3 selected file(s) to the Trash.");
    EXPECT_EQ(page.confirmationMessage(), "Move 3 selected file(s) to the Trash. You can restore them from there.");
    EXPECT_EQ(page.confirmationButton(), "Move to Trash");
    EXPECT_EQ(page.confirmationTitle(), "Execute remediation on This Mac?");
    ASSERT_TRUE(page.canExecute());

    // b.txt is appended to after the preview.
    QFile grown(downloads() + "/b.txt");
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write("more\n");
    grown.close();

    page.execute();
    EXPECT_TRUE(page.working());
    ASSERT_TRUE(pumpUntil([&] { return !page.working(); }));

    // The trail lists the newest entry first, so the files chosen as a, b, c appear as c, b, a.
    // That c.txt was moved also shows that the refusal of b.txt does not stop the files after it.
    ASSERT_EQ(trail.entries().size(), 3);
    EXPECT_EQ(trail.entries()[0].detail, "Moved c.txt to Trash.");
    EXPECT_EQ(trail.entries()[1].detail, "b.txt: " + changed);
    EXPECT_EQ(trail.entries()[1].result, "Failed");
    EXPECT_EQ(trail.entries()[2].detail, "Moved a.txt to Trash.");
    for (const RemediationAudit& entry : trail.entries()) {
        EXPECT_EQ(entry.target, "This Mac");
        EXPECT_EQ(entry.action, "Clean User Downloads");
        EXPECT_FALSE(entry.identity.isEmpty());
    }
    EXPECT_EQ(trail.entries()[0].result, "Success");

    for (const char* name : {"a.txt", "c.txt"}) {
        EXPECT_FALSE(QFile::exists(downloads() + u'/' + QLatin1String(name)));
        EXPECT_TRUE(QFile::exists(trash() + "/files/" + QLatin1String(name)));
        // Each trashed file needs its .trashinfo record, because a file manager restores from the
        // path written there. That path is percent-encoded with the slashes kept, which is why "/"
        // is excluded from the encoding.
        QFile info(trash() + "/info/" + QLatin1String(name) + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name;
        const QByteArray text = info.readAll();
        EXPECT_TRUE(text.startsWith("[Trash Info]\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("DeletionDate=")) << text.toStdString();
        EXPECT_TRUE(text.contains(QUrl::toPercentEncoding(downloads() + u'/' + QLatin1String(name), "/")))
            << text.toStdString();
    }
    EXPECT_TRUE(QFile::exists(downloads() + "/b.txt"));
    // The candidates are used up even though one of them failed; b.txt has to be selected and
    // previewed again.
    EXPECT_TRUE(page.candidates().isEmpty());
    EXPECT_FALSE(page.previewText());
}

TEST_F(RemediationCleanupTest, ARefusedMoveIsAuditedAndTheFileStays)
{
    // A file where the Trash belongs: the move is refused, and nothing is
    // deleted instead.
    writeFile(trash(), "not a folder");
    LocalWorkspaceModel workspace;
    RemediationAuditTrail trail;
    RemediationWorkspaceModel page(&workspace, nullptr, &trail, Bundle(QString()));
    page.shown();
    const auto panel = page.previewSelected();
    ASSERT_TRUE(panel);
    page.chosen(*panel, QList<QUrl>{file("keep.txt")});
    page.execute();
    ASSERT_TRUE(pumpUntil([&] { return !page.working(); }));
    ASSERT_EQ(trail.entries().size(), 1);
    EXPECT_EQ(trail.entries()[0].result, "Failed");
    EXPECT_EQ(trail.entries()[0].detail, "keep.txt: The Trash folder “" + trash() + "” is not available.");
    EXPECT_TRUE(QFile::exists(downloads() + "/keep.txt"));
    // The path is relative, so this looks in the working directory of the test, which must not
    // have received the file either.
    EXPECT_FALSE(QFile::exists(QStringLiteral("files/keep.txt")));
}

TEST_F(RemediationCleanupTest, ChoicesThatArePutAside)
{
    LocalWorkspaceModel workspace;
    RemediationAuditTrail trail;
    RemediationWorkspaceModel page(&workspace, nullptr, &trail, Bundle(QString()));
    page.shown();

    QList<QUrl> hundred;
    // Makes f0.txt to f100.txt, 101 files and one over the limit. The choice is refused whole and
    // not cut down to 100; without the last file the same list is accepted.
    for (int n = 0; n < 101; ++n)
        hundred.append(file(QStringLiteral("f%1.txt").arg(n)));
    auto panel = page.previewSelected();
    page.chosen(*panel, hundred);
    EXPECT_EQ(page.issue(), "Select up to 100 files at a time.");
    EXPECT_TRUE(page.candidates().isEmpty());
    hundred.removeLast();
    panel = page.previewSelected();
    page.chosen(*panel, hundred);
    EXPECT_EQ(page.candidates().size(), 100);

    // A link or a file of a subfolder refuses the whole choice.
    QFile::link(downloads() + "/f1.txt", downloads() + "/link.txt");
    writeFile(downloads() + "/sub/deep.txt", "x");
    for (const auto& [url, expected] :
         {std::pair{QUrl::fromLocalFile(downloads() + "/link.txt"), notRegular},
          std::pair{QUrl::fromLocalFile(downloads() + "/sub/deep.txt"), outside}}) {
        panel = page.previewSelected();
        // The acceptable file comes first, so a model that kept the good part of a choice would be
        // left with one candidate here.
        page.chosen(*panel, QList<QUrl>{file("ok.txt"), url});
        EXPECT_EQ(page.issue(), expected);
        EXPECT_TRUE(page.candidates().isEmpty());
    }

    // Cancelled, or the row changed while the panel was open.
    panel = page.previewSelected();
    // No value stands for a cancelled panel. It leaves no message, and the refusal shown by the
    // last round of the loop is gone as well.
    page.chosen(*panel, std::nullopt);
    EXPECT_FALSE(page.previewText());
    EXPECT_FALSE(page.issue());
    panel = page.previewSelected();
    // The panel was made for Downloads and ok.txt would be acceptable there, but the selected
    // action is now another one. The choice must be dropped, or files picked for one action would
    // be run under the other.
    page.setMacSelection(RemediationMacAction::temporary);
    page.chosen(*panel, QList<QUrl>{file("ok.txt")});
    EXPECT_TRUE(page.candidates().isEmpty());
    // The temporary action's panel starts in the temporary folder.
    EXPECT_EQ(page.previewSelected()->directory, QDir::tempPath());
}

} // namespace
} // namespace ov
