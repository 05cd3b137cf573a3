#include "fleet/views/DeviceTableModel.h"

#include "diagnostics/views/PlainToolTip.h"

namespace ov {

DeviceTableModel::DeviceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DeviceTableModel::setRows(QList<FleetDevice> devices, QList<qsizetype> visible)
{
    beginResetModel();
    devices_ = std::move(devices);
    visible_ = std::move(visible);
    endResetModel();
}

int DeviceTableModel::rowOf(const Identifier& id) const
{
    for (qsizetype row = 0; row < visible_.size(); ++row)
        if (devices_[visible_[row]].id == id)
            return int(row);
    return -1;
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(visible_.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : deviceColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= visible_.size() || index.column() >= deviceColumnCount)
        return {};
    const FleetDevice& d = device(index.row());
    const DeviceColumn column = deviceColumns()[index.column()].column;
    switch (role) {
    case Qt::DisplayRole:
        return cellText(d, column);
    case Qt::ToolTipRole:
        if (const std::optional<QString> help = cellHelp(d, column))
            return plainToolTip(*help);
        return {};
    case badgeRole:
        if (column == DeviceColumn::agentVersion)
            if (const std::optional<AgentVersionBadge> badge = agentVersionBadge(d))
                return QVariant::fromValue(*badge);
        return {};
    default:
        return {};
    }
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < deviceColumnCount)
        return deviceColumns()[section].title;
    return {};
}

} // namespace ov
