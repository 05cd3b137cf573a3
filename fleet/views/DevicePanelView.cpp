#include "fleet/views/DevicePanelView.h"

#include "diagnostics/views/RoundedPanel.h"
#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/views/FleetColors.h"
#include "fleet/views/FleetLabels.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

namespace {

QGroupBox* rowsBox(const QString& title, const QList<DevicePanel::Row>& rows, int inset, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    // The card pads its content; `inset` comes on top.
    const int margin = WorkspaceCardStyle::contentPadding + inset;
    form->setContentsMargins(margin, margin, margin, margin);
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const DevicePanel::Row& row : rows)
        {
        QLabel* value = plainLabel(row.value, box, true);
        value->setWordWrap(true);
        form->addRow(new SecondaryLabel(row.label, box), value);
    }
    return box;
}

} // namespace

DevicePanelView::DevicePanelView(const FleetDevice& device, const Operator& account, Actions actions,
                                 QWidget* parent)
    : QWidget(parent), device_(device), panel_(DevicePanel::make(device, account))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(18);

    auto* title = plainLabel(panel_.title, this, true);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("deviceTitle"));
    title->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    column->addWidget(new SecondaryLabel(panel_.line, this));

    auto* state = new QWidget(this);
    auto* stateRow = new QHBoxLayout(state);
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->setSpacing(6);
    const QColor stateColor = panel_.online ? FleetColors::green() : WorkspaceTheme::secondaryText(this);
    stateRow->addWidget(
        symbolLabel(panel_.online ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle"), 14,
                    stateColor, state));
    auto* stateText = plainLabel(panel_.state, state);
    stateText->setObjectName(QStringLiteral("deviceState"));
    setTextColor(stateText, stateColor);
    stateRow->addWidget(stateText);
    stateRow->addStretch();
    column->addWidget(state);

    auto* actionsBox = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actionsBox);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(7);
    const std::pair<QString, std::pair<const DevicePanel::Action*, std::function<void(const FleetDevice&)>>>
        buttons[] = {
            {QStringLiteral("Use as Probe Target"), {&panel_.useAsProbeTarget, actions.useAsProbeTarget}},
            {QStringLiteral("Run Diagnostics"), {&panel_.runDiagnostics, actions.runDiagnostics}},
            {QStringLiteral("Request Support"), {&panel_.requestSupport, actions.requestSupport}},
            {QStringLiteral("Request Agent Update…"), {&panel_.requestAgentUpdate, actions.requestAgentUpdate}},
        };
    for (const auto& [text, action] : buttons)
        if (action.first->shown)
            actionColumn->addWidget(actionButton(text, *action.first, action.second), 0, Qt::AlignLeft);
    column->addWidget(actionsBox);

    column->addWidget(rowsBox(QStringLiteral("Device Details"), panel_.details, 0, this));

    if (panel_.agentUpdate) {
        auto* update = new QWidget(this);
        auto* updateColumn = new QVBoxLayout(update);
        updateColumn->setContentsMargins(0, 0, 0, 0);
        updateColumn->setSpacing(6);
        auto* row = new QFormLayout;
        row->addRow(new SecondaryLabel(panel_.agentUpdate->label, update),
                    plainLabel(panel_.agentUpdate->value, update, true));
        updateColumn->addLayout(row);
        if (panel_.updateNotice) {
            auto* notice = new QWidget(update);
            auto* noticeRow = new QHBoxLayout(notice);
            noticeRow->setContentsMargins(0, 0, 0, 0);
            noticeRow->setSpacing(6);
            noticeRow->addWidget(symbolLabel(QStringLiteral("arrow.up.circle"), 14, FleetColors::orange(), notice));
            auto* text = plainLabel(panel_.updateNotice->text, notice);
            text->setWordWrap(true);
            setTextColor(text, FleetColors::orange());
            noticeRow->addWidget(text, 1);
            updateColumn->addWidget(notice);
            if (panel_.updateNotice->caption) {
                auto* caption = new SecondaryLabel(*panel_.updateNotice->caption, update);
                caption->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
                updateColumn->addWidget(caption);
            }
        }
        column->addWidget(update);
    }

    if (panel_.telemetry)
        column->addWidget(rowsBox(QStringLiteral("Telemetry"), *panel_.telemetry, 6, this));

    if (panel_.lastSummary) {
        auto* box = new QGroupBox(QStringLiteral("Last System Summary"), this);
        auto* layout = new QVBoxLayout(box);
        const int margin = WorkspaceCardStyle::contentPadding + 6;
        layout->setContentsMargins(margin, margin, margin, margin);
        auto* output = plainLabel(*panel_.lastSummary, box, true);
        output->setObjectName(QStringLiteral("lastSummary"));
        output->setWordWrap(true);
        output->setFont(monospacedFont(WorkspaceTheme::pointSize(WorkspaceTheme::TextStyle::body)));
        output->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(output);
        column->addWidget(box);
    }
    column->addStretch();
}

QPushButton* DevicePanelView::actionButton(const QString& text, const DevicePanel::Action& action,
                                           const std::function<void(const FleetDevice&)>& run)
{
    auto* button = new QPushButton(text, this);
    button->setEnabled(action.enabled);
    connect(button, &QPushButton::clicked, this, [device = device_, run] {
        if (run)
            run(device);
    });
    return button;
}

} // namespace ov
