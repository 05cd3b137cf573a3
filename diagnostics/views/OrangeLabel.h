#pragma once

#include <QColor>
#include <QLabel>

namespace ov {

// A plain-text failure line in the system orange of the scheme it sits in;
// selectable, wrapped, following scheme changes.
class OrangeLabel : public QLabel {
    Q_OBJECT
public:
    explicit OrangeLabel(QWidget* parent = nullptr);

    // The orange of the scheme `widget` draws in.
    static QColor color(const QWidget* widget);

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();
};

} // namespace ov
