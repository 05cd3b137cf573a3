#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace ov {

class TargetOperations;
class WorkspaceChromeHost;

// The header's target bar: the target field with its edit rule, the target
// options menu, Probe, and the management status line under them.
class TargetBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 278;

    TargetBar(WorkspaceChromeHost& host, TargetOperations& operations, QWidget* parent = nullptr);

    // Takes the host's view state and the model's values.
    void refresh();

    QLineEdit* field() const { return field_; }
    QToolButton* optionsButton() const { return options_; }
    QMenu* optionsMenu() const { return menu_; }
    QPushButton* probeButton() const { return probe_; }
    QWidget* inputRow() const { return inputRow_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* statusSymbol() const { return statusSymbol_; }
    // The symbol name the status line shows now.
    const QString& statusSymbolName() const { return symbolName_; }

private:
    WorkspaceChromeHost& host_;
    TargetOperations& operations_;
    QWidget* inputRow_;
    QLineEdit* field_;
    QToolButton* options_;
    QMenu* menu_;
    QPushButton* probe_;
    QLabel* statusSymbol_;
    QLabel* statusText_;
    QString symbolName_;
};

} // namespace ov
