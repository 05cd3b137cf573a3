#pragma once

#include <QPushButton>

namespace ov {

// The primary action button of every page: white 13-point semibold label on
// a rounded teal fill, the chrome's selected colour while pressed, drawn at
// reduced opacity while disabled (also when an ancestor is disabled).
class WorkspacePrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit WorkspacePrimaryButton(const QString& text = QString(), QWidget* parent = nullptr);

    static constexpr qreal disabledOpacity = 0.48;
    static constexpr int cornerRadius = 6;
    static constexpr int horizontalPadding = 13;
    static constexpr int minimumHeight = 30;

    // The fill, the same in both schemes.
    static QColor fillColor(bool pressed);
    // The opacity the button is drawn at now.
    qreal opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace ov
