#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace ov {

// The application: one kind of window, titled "Orvane".
class OrvaneConsole {
public:
    static constexpr QSize minimumSize{880, 560};
    static constexpr QSize defaultSize{1180, 780};
    static QString windowTitle();

    // Builds one window with its own workspace content.
    static std::unique_ptr<QWidget> makeWindow();

    // Runs the application until its last window closes.
    static int run(int argc, char** argv);
};

} // namespace ov
