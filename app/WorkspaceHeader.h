#pragma once

#include "app/WorkspaceChrome.h"

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace ov {

class DetectionPanel;
class LocalUser;
class OperatorPanel;
class TargetBar;

// The header's content: brand, target bar, detection panel and operator
// panel on one row when they fit, otherwise the detection panel on a second
// row of its own.
class WorkspaceHeader final : public QWidget {
    Q_OBJECT
public:
    WorkspaceHeader(WorkspaceChromeHost& host, TargetOperations& operations, const LocalUser& user,
                    QWidget* parent = nullptr);

    void refresh();

    bool isOneRow() const { return oneRow_; }
    // The narrowest width of the one-row layout.
    int oneRowWidth() const;
    // The two-row layout's: the window may be narrower than one row.
    QSize minimumSizeHint() const override;

    QWidget* brand() const { return brand_; }
    TargetBar* targetBar() const { return targetBar_; }
    DetectionPanel* detectionPanel() const { return detection_; }
    OperatorPanel* operatorPanel() const { return operator_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool oneRow);

    QWidget* brand_;
    TargetBar* targetBar_;
    DetectionPanel* detection_;
    OperatorPanel* operator_;
    QVBoxLayout* rows_;
    QHBoxLayout* first_;
    QHBoxLayout* second_;
    bool oneRow_ = true;
    bool arranged_ = false;
};

} // namespace ov
