#include "platform/SystemLog.h"

#include <mutex>

#include <syslog.h>

namespace ov::systemLog {

void error(const QString& category, const QString& message)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(subsystem, LOG_PID, LOG_USER); });
    const QByteArray text = (u'[' + category + QStringLiteral("] ") + message).toUtf8();
    syslog(LOG_ERR, "%s", text.constData());
}

} // namespace ov::systemLog
