#pragma once

#include "app/WorkspacePage.h"

#include <QListWidget>
#include <QList>

#include <optional>

namespace ov {

// The sidebar of pages: "Diagnostics" (the twelve pages), "Operations" (five
// pages) and "Settings", each under an upper-case heading. Each row shows the
// page's icon as WorkspaceIcon draws it (24 points, on a rounded well), 9
// points, then its title in 12 points, semibold while selected. Choosing a row
// (click, or Return on the current one) asks for that page; the owner sets
// the selection back.
//
// One list view with drawn rows, not a widget per row: eighteen rows of
// widgets made the window's first paint several times as slow.
class WorkspaceSidebar final : public QListWidget {
    Q_OBJECT
public:
    static constexpr int iconSize = 24;

    explicit WorkspaceSidebar(QWidget* parent = nullptr);

    void setSelection(const std::optional<WorkspacePage>& selection);
    // Diagnostic titles in their Windows wording, or not.
    void setWindowsWording(bool windows);

    // The page rows in order, and what each shows.
    qsizetype rowCount() const { return pages_.size(); }
    const WorkspacePage& page(qsizetype row) const { return pages_[row]; }
    QString title(qsizetype row) const;
    bool isSelected(qsizetype row) const { return selection_ && pages_[row] == *selection_; }
    // Where a row is drawn, in viewport coordinates.
    QRect rowRect(qsizetype row) const;
    QStringList headings() const;
    // The sidebar background, kept whatever scheme the chrome is given.
    void useSidebarColours();

Q_SIGNALS:
    void pageChosen(const ov::WorkspacePage& page);

private:
    class Delegate;

    void addHeading(const QString& title);
    void addRow(const WorkspacePage& page);
    void choose(const QModelIndex& index);

    QList<WorkspacePage> pages_;
    QList<QListWidgetItem*> rowItems_;
    QList<QListWidgetItem*> headingItems_;
    std::optional<WorkspacePage> selection_;
};

} // namespace ov
