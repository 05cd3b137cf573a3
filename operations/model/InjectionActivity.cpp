#include "operations/model/InjectionActivity.h"

namespace ov {

InjectionActivity::InjectionActivity(QString message, const Clock& clock)
    : id(QUuid::createUuid()), time(clock.currentDateTime()), message(std::move(message))
{
}

InjectionActivityLog::InjectionActivityLog(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void InjectionActivityLog::append(const QString& message)
{
    lines_.prepend(InjectionActivity(message, clock_));
    while (lines_.size() > maximumLines)
        lines_.removeLast();
    emit changed();
}

void InjectionActivityLog::clear()
{
    lines_.clear();
    emit changed();
}

} // namespace ov
