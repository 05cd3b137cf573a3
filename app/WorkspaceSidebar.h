#pragma once

#include "app/WorkspacePage.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ov {

class WorkspaceIcon;

// One sidebar row: the page's icon on its well and its title.
class WorkspaceSidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceSidebarRow(WorkspacePage page, QWidget* parent = nullptr);

    const WorkspacePage& page() const { return page_; }
    void setTitle(const QString& title);
    QString title() const;
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    WorkspaceIcon* icon() const { return icon_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspacePage page_;
    WorkspaceIcon* icon_;
    QLabel* label_;
    bool selected_ = false;
};

// The sidebar of pages: "Diagnostics" (the twelve pages), "Operations" (five
// pages) and "Settings", each under an upper-case heading. Choosing a row
// asks for that page; the owner sets the selection back.
class WorkspaceSidebar final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSidebar(QWidget* parent = nullptr);

    void setSelection(const std::optional<WorkspacePage>& selection);
    // Diagnostic titles in their Windows wording, or not.
    void setWindowsWording(bool windows);

    const QList<WorkspaceSidebarRow*>& rows() const { return rows_; }
    QList<QLabel*> headings() const { return headings_; }

Q_SIGNALS:
    void pageChosen(const ov::WorkspacePage& page);

private:
    void addHeading(const QString& title);
    void addRow(const WorkspacePage& page);

    QList<WorkspaceSidebarRow*> rows_;
    QList<QLabel*> headings_;
    bool windows_ = false;
};

} // namespace ov
