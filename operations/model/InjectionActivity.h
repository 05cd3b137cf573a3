#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace ov {

// One line of the injection log.
struct InjectionActivity {
    QUuid id;
    QDateTime time;
    QString message;

    // A line with a fresh id, made now.
    explicit InjectionActivity(QString message, const Clock& clock = Clock::system());
};

// The injection log of the main window: newest line first, at most 200 lines,
// in memory only. The window owns it for its whole life; the Injection page
// reads and changes it, and a transfer's outcome reaches it even after the
// page that started the transfer is gone.
class InjectionActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumLines = 200;

    explicit InjectionActivityLog(const Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<InjectionActivity>& lines() const { return lines_; }
    bool isEmpty() const { return lines_.isEmpty(); }

    // Inserts a new line on top and drops the oldest beyond the limit.
    void append(const QString& message);
    void clear();

signals:
    void changed();

private:
    const Clock& clock_;
    QList<InjectionActivity> lines_;
};

} // namespace ov
