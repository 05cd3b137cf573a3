#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace ov {

// A segmented picker at its natural width: one joined button per item, one
// of them chosen. The accessible name carries the picker's hidden title.
class WorkspaceSegmentedControl : public QWidget {
    Q_OBJECT
public:
    WorkspaceSegmentedControl(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    QString current() const;
    // Chooses the item with that text; other texts choose nothing.
    void setCurrent(const QString& item);
    QStringList items() const { return items_; }
    QPushButton* segment(const QString& item) const;

Q_SIGNALS:
    // The user chose another item.
    void chosen(const QString& item);

private:
    QStringList items_;
    QList<QPushButton*> segments_;
    QButtonGroup* group_ = nullptr;
};

} // namespace ov
