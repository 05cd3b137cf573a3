#pragma once

#include "targets/Detection.h"

#include <QHash>
#include <QWidget>

namespace ov {

class LocalWorkspaceModel;

// One chip of the detection panel: the method's title, a dot in the colour of
// its state, and the result's short text; the detail is its tooltip.
class DetectionChip final : public QWidget {
    Q_OBJECT
public:
    explicit DetectionChip(DetectionMethod method, QWidget* parent = nullptr);

    void display(const QString& title, const DetectionResult& result);

    DetectionMethod method() const { return method_; }
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    const QString& detail() const { return detail_; }
    DetectionState state() const { return state_; }
    QColor dotColor() const;
    static QColor dotColor(DetectionState state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DetectionMethod method_;
    QString title_;
    QString text_;
    QString detail_;
    DetectionState state_ = DetectionState::notTested;
};

// The header's detection panel: a 3 × 3 grid of the first nine methods and the
// agent's chip across the full width under it.
class DetectionPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int oneRowWidth = 408;
    static constexpr int twoRowMaximumWidth = 520;
    static inline const QString untestedDetail = QStringLiteral("Probe the selected target to test this method.");

    explicit DetectionPanel(const LocalWorkspaceModel& model, QWidget* parent = nullptr);

    void refresh();
    DetectionChip* chip(DetectionMethod method) const { return chips_.value(method); }
    // The chip's title for the model's current target.
    static QString title(DetectionMethod method, const LocalWorkspaceModel& model);

private:
    const LocalWorkspaceModel& model_;
    QHash<DetectionMethod, DetectionChip*> chips_;
};

} // namespace ov
