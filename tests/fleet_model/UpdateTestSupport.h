#pragma once

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace ov::test {

// The description of what `f` throws; "(no failure)" when it returns.
template <class F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (const Cancelled&) {
        return QStringLiteral("(cancelled)");
    } catch (const Error& e) {
        return e.description();
    }
    return QStringLiteral("(no failure)");
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Callbacks for one asynchronous operation at a time, and a wait that runs
// the event loop until it has ended.
class Completion {
public:
    std::function<void()> done()
    {
        return [state = state_] { state->finish(QStringLiteral("(no failure)")); };
    }
    std::function<void(std::exception_ptr)> failed()
    {
        return [state = state_](std::exception_ptr error) {
            state->finish(failureOf([&] { std::rethrow_exception(error); }));
        };
    }
    // The outcome: "(no failure)" or the failure's description.
    QString wait()
    {
        QElapsedTimer timer;
        timer.start();
        while (!state_->ended && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!state_->ended)
            return QStringLiteral("(still running)");
        state_->ended = false;
        return state_->outcome;
    }

private:
    struct State {
        bool ended = false;
        QString outcome;
        void finish(const QString& text)
        {
            ended = true;
            outcome = text;
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace ov::test
