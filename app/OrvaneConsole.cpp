/*
 * Creates the Qt application, shows one workspace window and returns the event loop's exit status.
 */
#include "app/OrvaneConsole.h"

#include "diagnostics/views/WorkspaceCardStyle.h"
#include "platform/Task.h"

#include <QApplication>

namespace ov {

QString OrvaneConsole::windowTitle()
{
    return QObject::tr("Orvane");
}

// The style belongs to the whole application, so it is installed only if the current one is not
// already a card style. QApplication takes ownership of it.
std::unique_ptr<LocalWorkspace> OrvaneConsole::makeWindow(LocalWorkspace::Environment environment)
{
    // Every group box of every page is a card.
    if (!qobject_cast<WorkspaceCardStyle*>(QApplication::style()))
        QApplication::setStyle(new WorkspaceCardStyle);
    auto window = std::make_unique<LocalWorkspace>(std::move(environment));
    window->setWindowTitle(windowTitle());
    window->setMinimumSize(minimumSize);
    window->resize(defaultSize);
    return window;
}

int OrvaneConsole::run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvaneConsole"));
    QApplication::setOrganizationDomain(QStringLiteral("dev.quenby.orvane"));
    int status = 0;
    {
        // The inner scope destroys the window before the tasks are cancelled and awaited, and both
        // happen while the QApplication still exists.
        auto window = makeWindow();
        window->show();
        status = app.exec();
    }
    cancelAllTasksAndWait();
    return status;
}

} // namespace ov
