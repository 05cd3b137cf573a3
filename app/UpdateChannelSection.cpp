/*
 * Builds the update model of a settings page and the group box that displays it. makeUpdateChannel
 * joins the model to the stored settings and the open panels by callbacks. In the section, a
 * button press calls the model, the model's changed signal runs refresh, and refresh reads the
 * state back into the widgets. The settings object, the panel parent and the model are held
 * through QPointer, so a callback that outlives one of them gives a default, answers with nothing
 * or does nothing.
 */
#include "app/UpdateChannelSection.h"

#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "console/UserSettings.h"
#include "fleet/model/UpdateChannel.h"
#include "service/ModuleValues.h"
#include "desktop/TransferPanels.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ov {

namespace {

const char* const secondaryProperty = "orvaneSecondaryText";

// The plain text format stops QLabel from reading markup in a path or message: a folder named
// "<b>x</b>" appears exactly so. Text that a user may want to copy is made selectable.
QLabel* plainLabel(const QString& text, QWidget* parent, bool selectable)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

std::unique_ptr<UpdateChannel> makeUpdateChannel(UserSettings& settings, QWidget* panelParent,
                                                 FileChooser& chooser)
{
    // Becomes null when the widget is destroyed, so a panel requested later does not open over a
    // dangling parent.
    QPointer<QWidget> parent(panelParent);
    // One factory serves both panels: panel(true) asks for a pkg file, panel(false) for a folder.
    // The chooser is captured by reference and must outlive the returned channel.
    const auto panel = [parent, &chooser](bool files) {
        return [parent, &chooser, files](const QString& message, std::function<void(std::optional<QString>)> answer) {
            if (!parent) {
                // The request is still answered, so the requester gets the same empty reply as for
                // no choice instead of waiting.
                answer(std::nullopt);
                return;
            }
            OpenPanelRequest request;
            request.files = files;
            request.folders = !files;
            request.message = message;
            if (files)
                request.extensions = {QStringLiteral("pkg")};
            chooser.choose(parent, request, std::move(answer));
        };
    };
    OnlineUpdates::Environment environment;
    environment.installer.choosePackage = panel(true);
    QPointer<UserSettings> store(&settings);
    // Two pairs of reader and writer: the sequence number, then the folder path. Once the settings
    // object is gone, the readers give 0 and an empty path, and the writers drop the value.
    UpdateChannelSettings stored{
        [store] { return store ? store->onlineUpdateSequence() : 0; },
        [store](qint64 value) {
            if (store)
                store->setOnlineUpdateSequence(value);
        },
        [store] { return store ? store->updateFolderPath() : QString(); },
        [store](const QString& path) {
            if (store)
                store->setUpdateFolderPath(path);
        }};
    auto channel = std::make_unique<UpdateChannel>(appVersion(), stored, panel(false), environment);
    // The channel is the context object of this connection, so the connection ends with it and the
    // raw pointer in the lambda cannot be used afterwards. Only the two keys behind the stored
    // callbacks are passed on; changes to other settings do not disturb the channel.
    QObject::connect(&settings, &UserSettings::changed, channel.get(), [model = channel.get()](const QString& key) {
        if (key == UserSettings::updateFolderKey || key == UserSettings::onlineUpdateSequenceKey)
            model->settingsChanged();
    });
    return channel;
}

// --- UpdateChannelSection ------------------------------------------------------

UpdateChannelSection::UpdateChannelSection(UpdateChannel* model, QWidget* parent)
    : QGroupBox(QStringLiteral("Update Channel"), parent), model_(model)
{
    auto* outer = new QVBoxLayout(this);
    updates_ = new QWidget(this);
    outer->addWidget(updates_);

    auto* stack = new QVBoxLayout(updates_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(12);
    rows->setColumnStretch(1, 1);
    // rowCount() grows as cells are filled, so each call lands below the one before. Titles do not
    // wrap, and the stretch on column 1 gives the spare width to the values.
    const auto addRow = [&](const QString& title, QLabel* value) {
        const int row = rows->rowCount();
        auto* label = plainLabel(title, updates_, false);
        label->setWordWrap(false);
        rows->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        rows->addWidget(value, row, 1);
    };
    // The version and the feed text are read once, here; refresh does not touch them. The model
    // must not be null during construction, while later uses check model_.
    version_ = plainLabel(model->installedVersion(), updates_, false);
    feed_ = plainLabel(model->feedText(), updates_, true);
    folder_ = plainLabel({}, updates_, true);
    addRow(QStringLiteral("Installed version"), version_);
    addRow(QStringLiteral("Online update feed"), feed_);
    addRow(QStringLiteral("Private update folder"), folder_);
    stack->addLayout(rows);

    actions_ = new WorkspaceButtonRow(updates_);
    check_ = new QPushButton(QStringLiteral("Check for Updates"));
    checkFolder_ = new QPushButton(QStringLiteral("Check Private Folder…"));
    install_ = new WorkspacePrimaryButton(QStringLiteral("Install Latest Update"));
    chooseFolder_ = new QPushButton(QStringLiteral("Choose Update Folder…"));
    openInstaller_ = new QPushButton(QStringLiteral("Open Signed Installer…"));
    for (QPushButton* button : {check_, checkFolder_, install_, chooseFolder_, openInstaller_})
        actions_->addButton(button);
    stack->addWidget(actions_);

    busy_ = new QProgressBar(updates_);
    // A range of 0 to 0 puts QProgressBar into its indeterminate animation, since no measured
    // progress is ever set.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(96, 6);
    busy_->setAccessibleName(QStringLiteral("Verifying update"));
    stack->addWidget(busy_);

    status_ = plainLabel({}, updates_, true);
    status_->setProperty(secondaryProperty, true);
    stack->addWidget(status_);

    // The section does not own the model, so each handler checks that it still exists.
    connect(check_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->checkForUpdates();
    });
    connect(checkFolder_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->checkPrivateFolder();
    });
    connect(install_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->installLatestUpdate();
    });
    connect(chooseFolder_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->chooseFolder();
    });
    connect(openInstaller_, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->openSignedInstaller();
    });
    connect(model, &UpdateChannel::changed, this, &UpdateChannelSection::refresh);
    // Fills the widgets from the model's present state without waiting for its first changed
    // signal.
    refresh();
    applySecondaryColour();
}

// If the model is gone, the last state stays on display. While an update is being verified four
// buttons are off; the install button follows canInstall() alone.
void UpdateChannelSection::refresh()
{
    if (!model_)
        return;
    const QString folder = model_->updateFolderPath();
    folder_->setText(folder.isEmpty() ? QStringLiteral("Choose a folder with macOS installers") : folder);
    const bool busy = model_->verifyingUpdate();
    for (QPushButton* button : {check_, checkFolder_, chooseFolder_, openInstaller_})
        button->setEnabled(!busy);
    install_->setEnabled(model_->canInstall());
    busy_->setVisible(busy);
    const auto& status = model_->updateStatus();
    // The bar and the status line are never shown together: busy shows the bar, idle with a status
    // shows the line, and idle without one shows neither.
    status_->setVisible(!busy && status.has_value());
    status_->setText(status.value_or(QString()));
}

// A switch of appearance arrives as a palette change, after which the secondary colour has to be
// looked up again. Setting the label's palette does not change this widget's own, so the handler
// does not trigger itself.
void UpdateChannelSection::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySecondaryColour();
}

// The colour is set on the label itself and so no longer follows the parent's palette, which is
// why changeEvent has to apply it again.
void UpdateChannelSection::applySecondaryColour()
{
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, WorkspaceTheme::secondaryText(this));
    status_->setPalette(palette);
}

} // namespace ov
