#pragma once

#include "fleet/model/DeviceColumns.h"
#include "service/FleetDevice.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

namespace ov {

// The rows of the device table: the visible devices, by position in the
// console model's list. Cell texts are made only when a row is drawn.
class DeviceTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The badge beside the agent version, as an AgentVersionBadge.
    static constexpr int badgeRole = Qt::UserRole + 1;

    explicit DeviceTableModel(QObject* parent = nullptr);

    void setRows(QList<FleetDevice> devices, QList<qsizetype> visible);
    const FleetDevice& device(int row) const { return devices_[visible_[row]]; }
    // The row of the device with this id, or -1.
    int rowOf(const Identifier& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<FleetDevice> devices_;
    QList<qsizetype> visible_;
};

} // namespace ov

Q_DECLARE_METATYPE(ov::AgentVersionBadge)
