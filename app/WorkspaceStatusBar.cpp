#include "app/WorkspaceStatusBar.h"

#include "diagnostics/views/WorkspaceSymbol.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "service/ModuleValues.h"
#include "workspace/LocalWorkspaceModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ov {

namespace {

// A borderless button that reads as a link in the chrome's tint.
QPushButton* linkButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: %1; }")
                              .arg(WorkspaceTheme::mint().name()));
    return button;
}

} // namespace

WorkspaceStatusBar::WorkspaceStatusBar(WorkspaceChromeHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("statusBarContent"));
    const QFont caption = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    idle_ = new QWidget(this);
    auto* idleRow = new QHBoxLayout(idle_);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->setSpacing(5);
    idleSymbol_ = new QLabel(idle_);
    idleText_ = plainLabel({}, caption, WorkspaceTheme::chromeText(), idle_);
    idleText_->setObjectName(QStringLiteral("statusTarget"));
    idleRow->addWidget(idleSymbol_);
    idleRow->addWidget(idleText_);
    row->addWidget(idle_);

    activity_ = new QWidget(this);
    auto* activityRow = new QHBoxLayout(activity_);
    activityRow->setContentsMargins(0, 0, 0, 0);
    activityRow->setSpacing(8);
    progress_ = new QProgressBar(activity_);
    progress_->setObjectName(QStringLiteral("collectionProgress"));
    progress_->setFixedWidth(progressWidth);
    progress_->setFixedHeight(6);
    progress_->setTextVisible(false);
    collecting_ = plainLabel({}, caption, WorkspaceTheme::chromeText(), activity_);
    collecting_->setObjectName(QStringLiteral("collecting"));
    cancel_ = linkButton(QStringLiteral("Cancel"), "cancelCollection", activity_);
    activityRow->addWidget(progress_);
    activityRow->addWidget(collecting_);
    activityRow->addWidget(cancel_);
    row->addWidget(activity_);

    issue_ = plainLabel({}, caption, chromeOrange(), this);
    issue_->setObjectName(QStringLiteral("issue"));
    issue_->setWordWrap(true);
    // At most two lines.
    issue_->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2);
    issue_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dismiss_ = linkButton(QStringLiteral("Dismiss"), "dismissIssue", this);
    row->addWidget(issue_);
    row->addWidget(dismiss_);
    row->addStretch(1);

    version_ = plainLabel(QStringLiteral("v") + appVersion(), caption, WorkspaceTheme::chromeMuted(), this);
    version_->setObjectName(QStringLiteral("version"));
    row->addWidget(version_);

    connect(cancel_, &QPushButton::clicked, this, [this] { host_.model().cancel(); });
    connect(dismiss_, &QPushButton::clicked, this, [this] { host_.model().setIssue(std::nullopt); });
    refresh();
}

void WorkspaceStatusBar::refresh()
{
    const LocalWorkspaceModel& model = host_.model();
    const std::optional<DiagnosticPage>& active = model.active();
    idle_->setVisible(!active);
    activity_->setVisible(active.has_value());
    if (active) {
        const int total = model.total() < 2 ? 1 : model.total();
        progress_->setRange(0, total);
        progress_->setValue(std::clamp(model.count(), 0, total));
        collecting_->setText(QStringLiteral("Collecting ") + active->title() + QStringLiteral(" · ") +
                             QString::number(model.count()) + QStringLiteral(" of ") +
                             QString::number(model.total()));
    } else {
        QString text;
        switch (host_.chromePage()) {
        case ChromePage::managedDevices:
            text = QStringLiteral("Managed Devices");
            idleSymbolName_ = QStringLiteral("rectangle.connected.to.line.below");
            break;
        case ChromePage::remediation:
            text = QStringLiteral("This Mac");
            idleSymbolName_ = QStringLiteral("laptopcomputer");
            break;
        case ChromePage::other:
            text = host_.targetInput().isEmpty() ? QStringLiteral("Target device") : host_.targetInput();
            idleSymbolName_ = model.target().isLocal() ? QStringLiteral("laptopcomputer") : QStringLiteral("network");
            break;
        }
        idleText_->setText(text);
        idleSymbol_->setPixmap(
            WorkspaceSymbol::pixmap(idleSymbolName_, 13, WorkspaceTheme::mint(), devicePixelRatioF()));
    }
    const std::optional<QString>& issue = model.issue();
    issue_->setVisible(issue.has_value());
    dismiss_->setVisible(issue.has_value());
    issue_->setText(issue.value_or(QString()));
}

} // namespace ov
