#include "operations/views/InjectionWorkspace.h"

#include "diagnostics/views/PlainToolTip.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "diagnostics/views/ProgressRow.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ov {

namespace {

QFont monospacedCallout()
{
    QFont font = WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::callout);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void paintInset(QWidget* widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), 4, 4);
    painter.fillPath(path, WorkspaceTheme::alternate().resolve(widget));
}

// A path in a rounded box of the alternate colour, at most two lines high;
// the whole text is also its tool tip.
class PathBox final : public QLabel {
public:
    explicit PathBox(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(6);
        setFont(monospacedCallout());
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setMaximumHeight(2 * fontMetrics().lineSpacing() + 2 * margin());
        setMinimumWidth(120);
    }

    void setPath(const QString& text)
    {
        setText(text);
        setToolTip(plainToolTip(text));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintInset(this);
        QLabel::paintEvent(event);
    }
};

class InsetPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintInset(this); }
};

QPushButton* naturalButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QString lastComponent(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace

InjectionWorkspace::InjectionWorkspace(std::optional<Target> target, QString targetLabel,
                                       InjectionActivityLog* activity, std::function<void()> openRemediation,
                                       std::function<void()> openScheduledTasks, QWidget* parent,
                                       TransferServices services)
    : QWidget(parent), model_(std::move(target), std::move(targetLabel), activity, *services.mounts),
      openRemediation_(std::move(openRemediation)), openScheduledTasks_(std::move(openScheduledTasks)),
      services_(services)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body());
    layout->addWidget(workspaceScrollEdges(scroll));

    connect(&model_, &InjectionWorkspaceModel::changed, this, &InjectionWorkspace::refresh);
    if (activity)
        connect(activity, &InjectionActivityLog::changed, this, &InjectionWorkspace::refreshLog);
    refresh();
    refreshLog();
}

InjectionWorkspace::~InjectionWorkspace()
{
    model_.cancelTransfer();
}

QWidget* InjectionWorkspace::body()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("injectionBody"));
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    auto* title = new QLabel(QStringLiteral("Injection"), content);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    header->addWidget(title);
    auto* targetLine = new SecondaryLabel(QStringLiteral("Target · ") + model_.targetLabel(), content);
    targetLine->setObjectName(QStringLiteral("targetLine"));
    header->addWidget(targetLine);
    stack->addLayout(header);

    if (QWidget* row = connection())
        stack->addWidget(row);

    const auto card = [&](const QString& title, QWidget* inside) {
        auto* box = new QGroupBox(title, content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(inside);
        stack->addWidget(box);
    };
    card(QStringLiteral("Script Staging"), transferFields(Form::script, true));
    card(QStringLiteral("File / Folder Transfer"), transferFields(Form::payload, false));
    card(QStringLiteral("Approved Actions"), approvedActions());
    card(QStringLiteral("Output / Activity"), output());
    stack->addStretch(1);
    return content;
}

QWidget* InjectionWorkspace::connection()
{
    const std::optional<Target>& target = model_.target();
    if (!target) {
        auto* hint = new SecondaryLabel(QStringLiteral("Enter a valid target hostname or select This Mac."));
        hint->setObjectName(QStringLiteral("connectionHint"));
        return hint;
    }
    if (target->kind() == Target::Kind::local || !target->shareURL())
        return nullptr;
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* text = new SecondaryLabel(QStringLiteral("Choose a destination on an SMB share from this target."), row);
    text->setWordWrap(false);
    rowLayout->addWidget(text);
    rowLayout->addStretch(1);
    connectButton_ = naturalButton(QStringLiteral("Connect to SMB Share…"), row);
    connect(connectButton_, &QPushButton::clicked, this, &InjectionWorkspace::connectToShare);
    rowLayout->addWidget(connectButton_);
    return row;
}

QLabel* InjectionWorkspace::pathValue(const QString& text)
{
    auto* box = new PathBox(nullptr);
    box->setPath(text);
    return box;
}

QWidget* InjectionWorkspace::transferFields(Form form, bool scriptOnly)
{
    FormWidgets& widgets = form == Form::script ? script_ : payload_;
    auto* fields = new QWidget;
    widgets.form = fields;
    auto* stack = new QVBoxLayout(fields);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    const auto rowLabel = [&](const QString& text, int row) {
        auto* label = new SecondaryLabel(text, fields);
        label->setWordWrap(false);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    };

    rowLabel(scriptOnly ? QStringLiteral("Local script") : QStringLiteral("Local source"), 0);
    widgets.source = pathValue(QString());
    grid->addWidget(widgets.source, 0, 1);
    auto* sourceButtons = new QHBoxLayout;
    sourceButtons->setSpacing(8);
    QPushButton* browseFile = naturalButton(QStringLiteral("Browse File…"), fields);
    connect(browseFile, &QPushButton::clicked, this, [this, form, scriptOnly] { choose(form, scriptOnly, false, false); });
    sourceButtons->addWidget(browseFile);
    if (!scriptOnly) {
        QPushButton* browseFolder = naturalButton(QStringLiteral("Browse Folder…"), fields);
        connect(browseFolder, &QPushButton::clicked, this, [this, form] { choose(form, false, true, false); });
        sourceButtons->addWidget(browseFolder);
    }
    sourceButtons->addStretch(1);
    grid->addLayout(sourceButtons, 0, 2);

    rowLabel(QStringLiteral("Target upload folder"), 1);
    widgets.destination = pathValue(QString());
    grid->addWidget(widgets.destination, 1, 1);
    widgets.chooseFolder = naturalButton(QStringLiteral("Choose Folder…"), fields);
    connect(widgets.chooseFolder, &QPushButton::clicked, this,
            [this, form, scriptOnly] { choose(form, scriptOnly, true, true); });
    grid->addWidget(widgets.chooseFolder, 1, 2, Qt::AlignLeft);

    if (scriptOnly) {
        rowLabel(QStringLiteral("Target script path"), 2);
        widgets.scriptPath = pathValue(QString());
        grid->addWidget(widgets.scriptPath, 2, 1, 1, 2);
    }
    stack->addLayout(grid);

    auto* uploadRow = new QHBoxLayout;
    widgets.upload = new WorkspacePrimaryButton(
        scriptOnly ? QStringLiteral("Upload Script…") : QStringLiteral("Upload Selected…"), fields);
    connect(widgets.upload, &QPushButton::clicked, this, [this, form] { model_.requestUpload(form); });
    uploadRow->addWidget(widgets.upload);
    uploadRow->addStretch(1);
    stack->addLayout(uploadRow);
    return fields;
}

QWidget* InjectionWorkspace::approvedActions()
{
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(
        new SecondaryLabel(QStringLiteral("Preview and run supported actions on the selected device in Remediation."), row),
        1);
    const auto link = [&](const QString& text, const std::function<void()>& action) {
        QPushButton* button = naturalButton(text, row);
        connect(button, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        rowLayout->addWidget(button);
        return button;
    };
    remediationButton_ = link(QStringLiteral("Open Remediation"), openRemediation_);
    scheduledTasksButton_ = link(QStringLiteral("Scheduled Tasks"), openScheduledTasks_);
    return row;
}

QWidget* InjectionWorkspace::output()
{
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* row = new QHBoxLayout;
    auto* progress = new ProgressRow(QStringLiteral("Transferring…"), box);
    progressRow_ = progress;
    progressRow_->setObjectName(QStringLiteral("progressRow"));
    QPushButton* cancel = naturalButton(QStringLiteral("Cancel Transfer"), progressRow_);
    connect(cancel, &QPushButton::clicked, this, [this] { model_.cancelTransfer(); });
    progress->row()->addWidget(cancel);
    row->addWidget(progressRow_);
    row->addStretch(1);
    clearButton_ = naturalButton(QStringLiteral("Clear"), box);
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        if (InjectionActivityLog* log = model_.activity())
            log->clear();
    });
    row->addWidget(clearButton_);
    stack->addLayout(row);

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("logBox"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(100);
    scroll->setMaximumHeight(225);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new InsetPanel;
    logLayout_ = new QVBoxLayout(panel);
    logLayout_->setContentsMargins(8, 8, 8, 8);
    logLayout_->setSpacing(6);
    scroll->setWidget(panel);
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll);
    return box;
}

void InjectionWorkspace::choose(Form form, bool scriptOnly, bool directory, bool destination)
{
    OpenPanelRequest request;
    request.files = !directory;
    request.folders = directory;
    if (destination && model_.target() && model_.target()->shareURL())
        request.startFolder = shareMountFolder;
    if (scriptOnly && !directory)
        request.extensions = InjectionWorkspaceModel::scriptExtensions();
    QPointer<InjectionWorkspace> self(this);
    services_.chooser->choose(this, request, [self, form, destination](std::optional<QString> path) {
        if (self)
            self->model_.applyChoice(form, destination, path);
    });
}

void InjectionWorkspace::connectToShare()
{
    const std::optional<QUrl> address = model_.target() ? model_.target()->shareURL() : std::nullopt;
    if (!address)
        return;
    if (!services_.opener->open(*address))
        model_.append(QStringLiteral("Finder could not open the SMB share for %1.").arg(model_.targetLabel()));
}

void InjectionWorkspace::refresh()
{
    const bool transferring = model_.isTransferring();
    const bool hasTarget = model_.target().has_value();
    for (auto [form, widgets] : {std::pair{Form::script, &script_}, std::pair{Form::payload, &payload_}}) {
        const Draft& draft = model_.draft(form);
        const bool script = form == Form::script;
        widgets->form->setEnabled(!transferring);
        static_cast<PathBox*>(widgets->source)
            ->setPath(draft.source ? *draft.source
                                   : (script ? QStringLiteral("No script selected")
                                             : QStringLiteral("No file or folder selected")));
        static_cast<PathBox*>(widgets->destination)
            ->setPath(draft.destination.value_or(QStringLiteral("No destination selected")));
        if (widgets->scriptPath)
            static_cast<PathBox*>(widgets->scriptPath)->setPath(model_.scriptPath());
        widgets->chooseFolder->setEnabled(hasTarget);
        widgets->upload->setEnabled(model_.canRequest(form));
    }
    if (connectButton_)
        connectButton_->setEnabled(!transferring);
    remediationButton_->setEnabled(!transferring);
    scheduledTasksButton_->setEnabled(!transferring);
    progressRow_->setVisible(transferring);
    const InjectionActivityLog* log = model_.activity();
    clearButton_->setEnabled(log && !log->isEmpty() && !transferring);

    if (model_.isConfirming() && !confirmation_)
        showConfirmation();
    else if (!model_.isConfirming() && confirmation_)
        confirmation_->close();
}

void InjectionWorkspace::refreshLog()
{
    while (QLayoutItem* item = logLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* panel = logLayout_->parentWidget();
    const InjectionActivityLog* log = model_.activity();
    const auto addLine = [&](const QString& text) {
        auto* line = new QLabel(text, panel);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setFont(monospacedCallout());
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        logLayout_->addWidget(line);
    };
    if (!log || log->isEmpty()) {
        addLine(QStringLiteral("No transfer activity."));
    } else {
        const QLocale locale;
        for (const InjectionActivity& line : log->lines())
            addLine(locale.toString(line.time.toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral("  ")
                    + line.message);
    }
    logLayout_->addStretch(1);
    refresh();
}

void InjectionWorkspace::showConfirmation()
{
    const std::optional<Transfer>& pending = model_.pending();
    if (!pending)
        return;
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("confirmTransfer"));
    dialog->setWindowTitle(QStringLiteral("Confirm Transfer"));
    dialog->setText(QStringLiteral("Confirm Transfer"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(lastComponent(pending->source) + QStringLiteral(" → ") + pending->targetLabel
                               + QLatin1Char('\n') + pending->destination);
    QPushButton* uploadButton = dialog->addButton(
        pending->isScript ? QStringLiteral("Upload Script") : QStringLiteral("Upload Selected"), QMessageBox::AcceptRole);
    dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    dialog->setDefaultButton(uploadButton);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, uploadButton](QAbstractButton* button) {
        if (button == uploadButton)
            model_.confirm();
        else
            model_.dismissConfirmation();
    });
    connect(dialog, &QMessageBox::rejected, this, [this] {
        if (model_.isConfirming())
            model_.dismissConfirmation();
    });
    confirmation_ = dialog;
    dialog->open();
}

void InjectionWorkspace::hideEvent(QHideEvent* event)
{
    // Leaving the page stops its transfer; the window being minimised does not.
    if (!event->spontaneous())
        model_.cancelTransfer();
    QWidget::hideEvent(event);
}

} // namespace ov
