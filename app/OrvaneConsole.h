#pragma once

#include "app/LocalWorkspace.h"

#include <QSize>
#include <QString>

#include <memory>

namespace ov {

// The application: one kind of window, titled "Orvane", whose content is a
// LocalWorkspace with its own models and view state.
class OrvaneConsole {
public:
    static constexpr QSize minimumSize{880, 560};
    static constexpr QSize defaultSize{1180, 780};
    static QString windowTitle();

    // Builds one window with its own workspace content.
    static std::unique_ptr<LocalWorkspace> makeWindow(
        LocalWorkspace::Environment environment = LocalWorkspace::defaultEnvironment());

    // Runs the application until its last window closes.
    static int run(int argc, char** argv);
};

} // namespace ov
