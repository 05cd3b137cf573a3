#pragma once

#include "service/API.h"
#include "service/FleetDevice.h"
#include "service/Identifier.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace ov {

class ConsoleModel;

// What the agent update sheet does: the choice of devices, the reason, and
// one update request per chosen device, strictly one after another, each
// outcome kept beside its device. Lives on the GUI thread; each request runs
// on a worker.
class AgentUpdateModel final : public QObject {
    Q_OBJECT
public:
    AgentUpdateModel(QList<FleetDevice> devices, ConsoleModel& console, QObject* parent = nullptr);

    const QList<FleetDevice>& devices() const { return devices_; }
    const QSet<Identifier>& selected() const { return selected_; }
    const QString& reason() const { return reason_; }
    bool busy() const { return busy_; }
    const QSet<Identifier>& queued() const { return queued_; }
    const QHash<Identifier, QString>& failures() const { return failures_; }
    const std::optional<QString>& error() const { return error_; }
    bool submitted() const { return submitted_; }

    void setSelected(const Identifier& id, bool on);
    void selectAll();
    void clearSelection();
    void setReason(const QString& reason);

    // "Request Agent Update" for one device, else "Batch Agent Update".
    QString title() const;
    // "Request <n> Updates" for more than one chosen device, else "Request Update".
    QString requestTitle() const;
    bool canRequest() const;
    // "<client> · <agent version> → <target>".
    static QString deviceLine(const FleetDevice& device);

    void requestUpdates();

Q_SIGNALS:
    void changed();

private:
    void requestNext(QList<FleetDevice> remaining, QString reason, API api);
    void finish();

    QList<FleetDevice> devices_;
    ConsoleModel& console_;
    QSet<Identifier> selected_;
    QString reason_;
    bool busy_ = false;
    QSet<Identifier> queued_;
    QHash<Identifier, QString> failures_;
    std::optional<QString> error_;
    bool submitted_ = false;
};

} // namespace ov
