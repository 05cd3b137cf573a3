#pragma once

#include "fleet/model/AgentUpdateModel.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QWidget;

namespace ov {

// The agent update sheet: which of the candidate devices to update and why,
// then one request per chosen device with its outcome beside it. While the
// requests run the sheet cannot be dismissed.
class AgentUpdateRequest final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    AgentUpdateRequest(ConsoleModel& model, QList<FleetDevice> devices, QWidget* parent = nullptr);

    AgentUpdateModel& request() { return request_; }
    // The ideal height of the device list: 60 points a device, within 58 to 300.
    static int listHeight(qsizetype deviceCount);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct DeviceRow {
        QCheckBox* toggle = nullptr;
        QLabel* name = nullptr;
        QLabel* queued = nullptr;
        QLabel* failure = nullptr;
    };

    void update();

    AgentUpdateModel request_;
    QWidget* selectionRow_ = nullptr;
    QLabel* selectedCount_ = nullptr;
    QScrollArea* list_ = nullptr;
    QHash<Identifier, DeviceRow> rows_;
    QLineEdit* reason_ = nullptr;
    QLabel* error_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
    bool showsResults_ = false;
};

} // namespace ov
