#include "app/OrvaneConsole.h"

#include "platform/Task.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ov {

QString OrvaneConsole::windowTitle()
{
    return QObject::tr("Orvane");
}

std::unique_ptr<QWidget> OrvaneConsole::makeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(windowTitle());
    window->setMinimumSize(minimumSize);
    window->resize(defaultSize);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QWidget(window.get());
    content->setObjectName(QStringLiteral("LocalWorkspace"));
    layout->addWidget(content);
    return window;
}

int OrvaneConsole::run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvaneConsole"));
    QApplication::setOrganizationDomain(QStringLiteral("dev.quenby.orvane"));
    auto window = makeWindow();
    window->show();
    const int status = app.exec();
    window.reset();
    cancelAllTasksAndWait();
    return status;
}

} // namespace ov
