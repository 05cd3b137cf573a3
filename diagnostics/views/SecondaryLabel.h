#pragma once

#include <QLabel>

namespace ov {

// A plain-text label in the secondary text colour of the scheme it sits in;
// it follows scheme changes.
class SecondaryLabel : public QLabel {
    Q_OBJECT
public:
    explicit SecondaryLabel(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
};

} // namespace ov
