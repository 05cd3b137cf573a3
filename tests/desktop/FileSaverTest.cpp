/*
 * Drives the desktop save panel through one cancelled and one accepted request, picking the open
 * dialog out of the application's top-level widgets and acting on it as a user would. Both rounds
 * append to the same list of answers, so its length tells how often the callbacks have run.
 */
#include "desktop/TransferPanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QFileDialog* openDialog()
{
    // Hidden dialogs are passed over, so a panel that lingers after being dismissed is not taken
    // for the current one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// The desktop's save panel proposes the name, offers the extension, and
// answers once: the chosen path, or none when cancelled.
TEST(FileSaverTest, ProposesTheNameAndAnswersOnce)
{
    QTemporaryDir folder;
    QWidget window;
    window.show();
    const ov::SavePanelRequest request{QStringLiteral("Orvane Diagnostic Report.html"), {QStringLiteral("html")}};

    QList<std::optional<QString>> answers;
    ov::FileSaver::desktop().save(&window, request, [&](std::optional<QString> path) { answers.append(path); });
    QFileDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.html")});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("html"));
    dialog->reject();
    EXPECT_EQ(answers, (QList<std::optional<QString>>{std::nullopt}));

    ov::FileSaver::desktop().save(&window, request, [&](std::optional<QString> path) { answers.append(path); });
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    dialog->selectFile(folder.filePath(QStringLiteral("report.html")));
    // QFileDialog declares accept() protected, while QDialog's is public; the call is virtual, so
    // QFileDialog's own handling still runs.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], folder.filePath(QStringLiteral("report.html")));
}
