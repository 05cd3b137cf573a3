#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace ov {

// One entry of the remediation audit trail; never changed once made.
struct RemediationAudit {
    QUuid id;
    QDateTime time;
    // "This Mac", the WinRM host name, or the managed device's name.
    QString target;
    QString action;
    QString result;
    // The account the action ran under.
    QString identity;
    QString detail;

    // An entry with a fresh id, made now.
    RemediationAudit(QString target, QString action, QString result, QString identity, QString detail,
                     const Clock& clock = Clock::system());
};

// The audit trail of the main window: newest entry first, at most 200, in
// memory only. The window owns it for its whole life; the Remediation Centre
// and its jobs add to it, also after the page that started a job is gone.
class RemediationAuditTrail : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumEntries = 200;

    explicit RemediationAuditTrail(const Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<RemediationAudit>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

    // Inserts a new entry on top and drops the oldest beyond the limit.
    void add(QString target, QString action, QString result, QString identity, QString detail);

signals:
    void changed();

private:
    const Clock& clock_;
    QList<RemediationAudit> entries_;
};

} // namespace ov
