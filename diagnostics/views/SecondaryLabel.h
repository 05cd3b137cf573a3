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
    // The text colour against the scheme of `around`.
    virtual QColor colorFor(const QWidget* around) const;
    // Call again from a constructor that changes colorFor.
    void applyColor();
};

} // namespace ov
