#pragma once

#include "app/WorkspaceChrome.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ov {

// The status bar's content: what is worked on or how far a collection has
// come, the model's problem line with "Dismiss", and the version.
class WorkspaceStatusBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int progressWidth = 104;

    explicit WorkspaceStatusBar(WorkspaceChromeHost& host, QWidget* parent = nullptr);

    void refresh();

    QLabel* idleText() const { return idleText_; }
    const QString& idleSymbol() const { return idleSymbolName_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* collectingText() const { return collecting_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* issueText() const { return issue_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QLabel* version() const { return version_; }

private:
    WorkspaceChromeHost& host_;
    QWidget* idle_;
    QLabel* idleSymbol_;
    QLabel* idleText_;
    QString idleSymbolName_;
    QWidget* activity_;
    QProgressBar* progress_;
    QLabel* collecting_;
    QPushButton* cancel_;
    QLabel* issue_;
    QPushButton* dismiss_;
    QLabel* version_;
};

} // namespace ov
