#include "app/LocalWorkspace.h"

#include "app/WorkspaceHeader.h"
#include "app/WorkspaceSidebar.h"
#include "app/WorkspaceStatusBar.h"
#include "desktop/DesktopUrlOpener.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "app/WorkspaceSettings.h"
#include "diagnostics/views/DiagnosticDetail.h"
#include "diagnostics/views/ReportsWorkspace.h"
#include "fleet/views/ManagedDevicesView.h"
#include "operations/views/InjectionWorkspace.h"
#include "operations/views/RemediationWorkspace.h"
#include "operations/views/ScheduledTasksWorkspace.h"

#include <QLabel>
#include <QScrollArea>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int sessionCheckMilliseconds = 30'000;

// A band of the window chrome: header colour, a 1-point rule on one edge.
class ChromeBand final : public QWidget {
public:
    ChromeBand(Qt::Edge rule, QWidget* parent) : QWidget(parent), rule_(rule) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), WorkspaceTheme::header());
        const int y = rule_ == Qt::BottomEdge ? height() - 1 : 0;
        painter.fillRect(QRect(0, y, width(), 1), WorkspaceTheme::chromeBorder());
    }

private:
    Qt::Edge rule_;
};

// The page area: the page colour of the current scheme under every page.
class PageArea final : public QWidget {
public:
    explicit PageArea(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), WorkspaceTheme::page().resolve(this)); }
};

// The page area's content until the page itself is built: its title.
QWidget* placeholderPage(const QString& title, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("pagePlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 24, 28, 24);
    auto* label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::title2, QFont::DemiBold));
    layout->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

} // namespace

// What the header and the status bar read and call of the window.
class LocalWorkspace::ChromeHost final : public WorkspaceChromeHost {
public:
    explicit ChromeHost(LocalWorkspace& window) : w_(window) {}

    LocalWorkspaceModel& model() const override { return *w_.model_; }
    ConsoleModel& console() const override { return *w_.console_; }
    QString storedSSHUser() const override { return w_.settings_->sshUser(); }
    QString targetInput() const override { return w_.targetInput_; }
    void setTargetInput(const QString& text) override { w_.setTargetInput(text); }
    std::optional<Identifier> probeDeviceID() const override { return w_.probeDeviceID_; }
    void setProbeDeviceID(std::optional<Identifier> id) override { w_.setProbeDeviceID(std::move(id)); }
    void setChoosingTarget(bool on) override { w_.setChoosingTarget(on); }
    void setWindowsIdentityPrompt(std::optional<WindowsIdentityPrompt> prompt) override
    {
        w_.setWindowsIdentityPrompt(std::move(prompt));
    }
    void setShowingLocalPrivileges(bool on) override { w_.setShowingLocalPrivileges(on); }
    ChromePage chromePage() const override
    {
        const auto kind = w_.selection_ ? w_.selection_->kind() : WorkspacePage::Kind::diagnostic;
        return kind == WorkspacePage::Kind::managed       ? ChromePage::managedDevices
               : kind == WorkspacePage::Kind::remediation ? ChromePage::remediation
                                                          : ChromePage::other;
    }
    void open(DiagnosticPage page) override { w_.open(page); }
    void probe(const ProbeTarget& target, const std::optional<WinRMConfiguration>& winRM, bool saveTarget) override
    {
        w_.probe(target, winRM, saveTarget);
    }
    ScanOptions options() const override { return w_.options(); }
    std::optional<API> connection() const override { return w_.connection(); }
    QWidget* sheetParent() const override { return &w_; }

private:
    LocalWorkspace& w_;
};

LocalWorkspace::Environment LocalWorkspace::defaultEnvironment()
{
    Environment environment;
    environment.console.browser = std::make_shared<DesktopUrlOpener>();
    return environment;
}

LocalWorkspace::LocalWorkspace(Environment environment, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<LocalWorkspaceModel>(std::move(environment.workspace))),
      console_(std::make_unique<ConsoleModel>(std::move(environment.console))),
      settings_(environment.settingsFile.isEmpty() ? std::make_unique<UserSettings>()
                                                   : std::make_unique<UserSettings>(environment.settingsFile)),
      injectionActivity_(std::make_unique<InjectionActivityLog>()),
      remediationAudit_(std::make_unique<RemediationAuditTrail>(*environment.workspace.clock)),
      chromeHost_(std::make_unique<ChromeHost>(*this)),
      operations_(std::make_unique<TargetOperations>(*chromeHost_)),
      clock_(environment.workspace.clock), chooser_(environment.chooser)
{
    setObjectName(QStringLiteral("LocalWorkspace"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    header_ = new ChromeBand(Qt::BottomEdge, this);
    header_->setObjectName(QStringLiteral("header"));
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(20, 11, 20, 12);
    headerContent_ = new WorkspaceHeader(*chromeHost_, *operations_, *environment.user, header_);
    headerLayout->addWidget(headerContent_);
    stack->addWidget(header_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    sidebar_ = new WorkspaceSidebar(splitter_);
    sidebar_->setMinimumWidth(195);
    sidebar_->setMaximumWidth(235);
    pageArea_ = new PageArea(splitter_);
    pageArea_->setObjectName(QStringLiteral("pageArea"));
    auto* pageLayout = new QVBoxLayout(pageArea_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(pageArea_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({215, 965});
    stack->addWidget(splitter_, 1);

    statusBar_ = new ChromeBand(Qt::TopEdge, this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setMinimumHeight(33);
    auto* statusLayout = new QHBoxLayout(statusBar_);
    statusLayout->setContentsMargins(18, 8, 18, 7);
    statusContent_ = new WorkspaceStatusBar(*chromeHost_, statusBar_);
    statusLayout->addWidget(statusContent_);
    stack->addWidget(statusBar_);

    sessionTimer_ = new QTimer(this);
    sessionTimer_->setInterval(sessionCheckMilliseconds);
    sessionTimer_->setTimerType(Qt::PreciseTimer);
    connect(sessionTimer_, &QTimer::timeout, console_.get(), &ConsoleModel::expireOperatorSession);

    connect(sidebar_, &WorkspaceSidebar::pageChosen, this, [this](const WorkspacePage& page) { setSelection(page); });
    connect(settings_.get(), &UserSettings::changed, this, [this](const QString& key) {
        if (key == UserSettings::appearanceKey)
            applyAppearance();
        ++settingsRevision_;
        redraw();
    });
    connect(model_.get(), &LocalWorkspaceModel::changed, this, &LocalWorkspace::redraw);
    connect(model_.get(), &LocalWorkspaceModel::isProbingChanged, this, &LocalWorkspace::probeEnded);
    connect(console_.get(), &ConsoleModel::devicesChanged, this, &LocalWorkspace::redraw);
    connect(console_.get(), &ConsoleModel::accountChanged, this, &LocalWorkspace::signedOut);

    applyAppearance();
    redraw();
}

LocalWorkspace::~LocalWorkspace() = default;

// --- view state ---

void LocalWorkspace::setSelection(std::optional<WorkspacePage> selection)
{
    selection_ = std::move(selection);
    redraw();
}

void LocalWorkspace::setTargetInput(const QString& text)
{
    if (targetInput_ == text)
        return;
    targetInput_ = text;
    redraw();
}

void LocalWorkspace::setProbeDeviceID(std::optional<Identifier> id)
{
    probeDeviceID_ = std::move(id);
    redraw();
}

void LocalWorkspace::open(DiagnosticPage page)
{
    setSelection(WorkspacePage::diagnostic(page));
}

void LocalWorkspace::openManaged()
{
    // The device the probe matched, also for a host name that turned out to
    // be an enrolled device.
    const std::optional<FleetDevice>& device = model_->managedDevice();
    preferredDevice_ = device ? std::optional<Identifier>(device->id) : std::nullopt;
    openDeployment_ = false;
    setSelection(WorkspacePage::managed());
}

void LocalWorkspace::selectProbeTarget(const FleetDevice& device)
{
    operations_->selectProbeTarget(device);
}

void LocalWorkspace::submitTarget()
{
    operations_->submitTarget();
}

void LocalWorkspace::openWindowsIdentity(bool preferCredentials)
{
    operations_->openWindowsIdentity(preferCredentials);
}

void LocalWorkspace::openRemediation()
{
    setSelection(WorkspacePage::remediation());
}

void LocalWorkspace::openScheduledTasks()
{
    setSelection(WorkspacePage::scheduledTasks());
}

void LocalWorkspace::showDeployment()
{
    openDeployment_ = true;
    setSelection(WorkspacePage::managed());
}

// --- derived values ---

ScanOptions LocalWorkspace::options() const
{
    return WorkspaceValues::options(*settings_);
}

std::optional<QList<DiagnosticPage>> LocalWorkspace::dashboardPages() const
{
    return WorkspaceValues::dashboardPages(*settings_);
}

DiagnosticPreview LocalWorkspace::diagnosticLayout() const
{
    return WorkspaceValues::diagnosticLayout(
        {targetInput_, console_->devices(), probeDeviceID_, model_->isWindowsTarget(), model_->managedDevice()});
}

QString LocalWorkspace::diagnosticTargetLabel() const
{
    return WorkspaceValues::diagnosticTargetLabel(targetInput_);
}

std::optional<InjectionTarget> LocalWorkspace::injectionTarget() const
{
    return WorkspaceValues::injectionTarget(targetInput_);
}

std::optional<API> LocalWorkspace::connection() const
{
    try {
        return console_->connection();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// --- probe control ---

void LocalWorkspace::probe(const ProbeTarget& target, const std::optional<WinRMConfiguration>& winRM, bool saveTarget)
{
    if (model_->active())
        return;
    if (saveTarget && settings_->rememberTarget())
        settings_->setLastTarget(target.label());
    selection_ = WorkspacePage::diagnostic(DiagnosticPage::dashboard);
    preferredDevice_.reset();
    probeDeviceID_ = target.managedID();
    const ScanOptions scanOptions = options();
    const std::optional<API> api = connection();
    // Read after the connection: a session it found expired counts as signed out.
    const bool canRequestDiagnostics = console_->account() && console_->account()->canRunDiagnostics();
    redraw();
    model_->probe(target, scanOptions, api, canRequestDiagnostics, winRM);
}

void LocalWorkspace::startDashboard()
{
    try {
        const ProbeTarget target(targetInput_);
        if (!target.isLocal() || model_->readings().contains(DiagnosticPage::dashboard))
            return;
        probe(target, std::nullopt, false);
    } catch (const Error&) {
    }
}

void LocalWorkspace::probeEnded()
{
    const bool probing = model_->isProbing();
    const bool ended = wasProbing_ && !probing;
    wasProbing_ = probing;
    if (ended)
        runDashboardProfile();
}

void LocalWorkspace::runDashboardProfile()
{
    const auto pages = dashboardPages();
    if (!pages)
        return;
    const auto row = model_->detections().constFind(DetectionMethod::management);
    if (row == model_->detections().cend() || row->state != DetectionState::pass)
        return;
    QSet<DiagnosticPage> collectable;
    for (DiagnosticPage page : *pages)
        if (model_->canCollect(page))
            collectable.insert(page);
    model_->run(collectable, options(), connection(), false);
}

void LocalWorkspace::run(const QSet<DiagnosticPage>& pages, bool save)
{
    model_->run(pages, options(), connection(), save);
}

void LocalWorkspace::signedOut()
{
    const bool signedOut = !console_->account();
    const bool becameSignedOut = signedOut && !wasSignedOut_;
    wasSignedOut_ = signedOut;
    if (!becameSignedOut)
        return;
    probeDeviceID_.reset();
    model_->signOut();
    redraw();
}

// --- launch ---

void LocalWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!launched_) {
        launched_ = true;
        launch();
    }
}

void LocalWorkspace::launch()
{
    // Restoring the remembered target comes first, so that a remote target
    // replaces "This Mac" before startDashboard() looks.
    const QString remembered = settings_->lastTarget();
    if (settings_->rememberTarget() && targetInput_ == u"This Mac" && !remembered.isEmpty()) {
        if (remembered != u"This Mac")
            model_->editTarget();
        setTargetInput(remembered);
    }
    // The launch operation itself runs once the window is on screen; its
    // session loop is the window's own timer, so it ends with the window.
    QTimer::singleShot(0, this, [this] {
        startDashboard();
        model_->refreshHistory();
        sessionTimer_->start();
    });
}

// --- layout and routing ---

void LocalWorkspace::applyAppearance()
{
    WorkspaceTheme::applyAppearance(this, settings_->appearance());
    // The chrome keeps the dark scheme whatever the appearance.
    for (QWidget* chrome : {header_, static_cast<QWidget*>(sidebar_), statusBar_})
        WorkspaceTheme::applyScheme(chrome, WorkspaceTheme::Scheme::dark);
    sidebar_->useSidebarColours();
}

LocalWorkspace::PageKey LocalWorkspace::pageKey() const
{
    const WorkspacePage page = selection_.value_or(WorkspacePage::diagnostic(DiagnosticPage::dashboard));
    const bool windows = diagnosticLayout() == DiagnosticPreview::windows;
    PageIdentity identity;
    if (page.kind() == WorkspacePage::Kind::injection)
        identity = injectionTarget();
    else if (page.kind() == WorkspacePage::Kind::scheduledTasks)
        identity = model_->targetRevision();
    else if (page.kind() == WorkspacePage::Kind::diagnostic)
        // A diagnostic page is built from the layout, the label and the settings.
        identity = DiagnosticIdentity{diagnosticLayout(), diagnosticTargetLabel(), settingsRevision_};
    return PageKey{page, identity, page.title(windows)};
}

QWidget* LocalWorkspace::buildPage(const PageKey& key)
{
    if (const auto page = key.page.page()) {
        return new DiagnosticDetail(
            *page, *model_, diagnosticLayout(), diagnosticTargetLabel(), options(), dashboardPages(),
            [this](const QSet<DiagnosticPage>& pages) { run(pages, false); },
            [this](DiagnosticPage page) { open(page); }, [this] { openManaged(); }, *clock_, pageArea_);
    }
    if (key.page.kind() == WorkspacePage::Kind::managed) {
        return new ManagedDevicesView(
            *console_, preferredDevice_, openDeployment_,
            [this](const FleetDevice& device) { selectProbeTarget(device); }, pageArea_, *clock_);
    }
    if (key.page.kind() == WorkspacePage::Kind::reports)
        return new ReportsWorkspace(
            *model_, [this](const QSet<DiagnosticPage>& pages) { run(pages, true); }, pageArea_);
    if (key.page.kind() == WorkspacePage::Kind::remediation)
        return new RemediationWorkspace(model_.get(), console_.get(), remediationAudit_.get(), pageArea_);
    if (key.page.kind() == WorkspacePage::Kind::scheduledTasks)
        return new ScheduledTasksWorkspace(model_->scheduledTaskTarget(), diagnosticTargetLabel(), pageArea_);
    if (key.page.kind() == WorkspacePage::Kind::settings)
        return new WorkspaceSettings(*settings_, [this] { showDeployment(); }, *chooser_, AboutValues::running(),
                                     pageArea_);
    if (key.page.kind() == WorkspacePage::Kind::injection) {
        return new InjectionWorkspace(
            std::get<std::optional<InjectionTarget>>(key.identity), diagnosticTargetLabel(), injectionActivity_.get(),
            [this] { openRemediation(); }, [this] { openScheduledTasks(); }, pageArea_);
    }
    return placeholderPage(key.title, pageArea_);
}

void LocalWorkspace::redraw()
{
    headerContent_->refresh();
    statusContent_->refresh();
    sidebar_->setSelection(selection_);
    sidebar_->setWindowsWording(diagnosticLayout() == DiagnosticPreview::windows);
    const PageKey key = pageKey();
    if (pageKey_ && *pageKey_ == key)
        return;
    // The settings page edits the store it is built on: it stays while it
    // writes, and only the diagnostic pages take values from the settings.
    pageKey_ = key;
    QWidget* next = buildPage(key);
    if (page_) {
        pageArea_->layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = workspaceScrollEdges(next);
    pageArea_->layout()->addWidget(page_);
    // A scrolling page's content shows the page colour of the scheme. Left
    // translucent, Qt clears it to black inside the window.
    if (auto* area = qobject_cast<QScrollArea*>(page_); area && area->widget()) {
        area->widget()->setAttribute(Qt::WA_TranslucentBackground, false);
        area->widget()->setAttribute(Qt::WA_NoSystemBackground, false);
        area->widget()->setBackgroundRole(QPalette::Window);
        area->widget()->setAutoFillBackground(true);
    }
    Q_EMIT pageRebuilt();
}

} // namespace ov
