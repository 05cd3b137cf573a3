#pragma once

#include "fleet/model/WorkModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ov {

// The device work sheet: a remote-support request (note, the pre-authorised
// toggle, reason, view-only or control) or one diagnostics run whose text
// result replaces the form. Closing it in any way cancels a running run.
class WorkView final : public QDialog {
    Q_OBJECT
public:
    WorkView(const DeviceWork& work, ConsoleModel& model, WorkModel::MakeSupportWindow makeSupportWindow,
             QWidget* parent = nullptr, const Clock& clock = Clock::continuous());

    WorkModel& work() { return work_; }

    QSize sizeHint() const override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void update();

    WorkModel work_;

    QLabel* title_ = nullptr;
    QWidget* form_ = nullptr;
    QCheckBox* unattended_ = nullptr;
    QLabel* unattendedCaption_ = nullptr;
    QLabel* explanation_ = nullptr;
    QComboBox* choice_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* viewOnly_ = nullptr;
    QPushButton* control_ = nullptr;
    QPushButton* run_ = nullptr;
};

} // namespace ov
