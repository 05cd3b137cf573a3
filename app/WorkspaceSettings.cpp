/*
 * Builds the settings page: a picker above four sections, of which setTab() shows one at a time.
 * Controls write straight to UserSettings, and its changed signal runs refresh(), which copies the
 * stored values back into the controls. To keep that circle from feeding itself, most handlers
 * listen to signals that Qt sends for user actions alone, and the service label editor checks
 * filling_ instead. The profile cards, their editors and refresh() reach the same stored values
 * through read and write closures. Sections must be built before the first setTab() and refresh(),
 * which use their widgets unchecked.
 */
#include "app/WorkspaceSettings.h"

#include "app/UpdateChannelSection.h"
#include "app/WindowsProfileEditor.h"
#include "console/UserSettings.h"
#include "diagnostics/views/AdaptiveGridLayout.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceSegmentedControl.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "fleet/model/UpdateChannel.h"
#include "platform/HostStatistics.h"
#include "service/ModuleValues.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "desktop/TransferPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ov {

namespace {

using Kind = settingsProfiles::Kind;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Folder paths and other stored texts come through here; without this, a text that looks like
    // HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

SecondaryLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new SecondaryLabel(text, parent);
    label->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    return label;
}

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Keeps the rows together at the top when a card is taller than its content.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// A picker with its title before it, as a labelled row.
QComboBox* pickerRow(const QString& title, QWidget* parent, QVBoxLayout* into)
{
    // The row has no parent until addLayout() hands it to the column; the widgets get theirs at
    // once.
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(plainLabel(title, parent));
    auto* picker = new QComboBox(parent);
    picker->setAccessibleName(title);
    row->addWidget(picker);
    row->addStretch(1);
    into->addLayout(row);
    return picker;
}

// A labelled row of the about card and the email section.
void labelledRow(QGridLayout* grid, const QString& label, const QString& value, QWidget* parent)
{
    // rowCount() is one past the last row, so each call appends below the one before. A new grid
    // already reports one row: the first pair lands in row 1, the next in row 2, and row 0 stays
    // empty.
    const int row = grid->rowCount();
    grid->addWidget(plainLabel(label, parent), row, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* shown = plainLabel(value, parent);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(shown, row, 1);
}

} // namespace

AboutValues AboutValues::running()
{
    return {appVersion(), appBuildMode(), HostStatistics::system().operatingSystemVersion()};
}

QString AboutValues::distribution(const std::optional<QString>& buildMode)
{
    // An absent build mode compares unequal to the string, so none and unknown values both read as
    // the installer.
    return buildMode == QStringLiteral("preview") ? QStringLiteral("Local preview")
                                                  : QStringLiteral("Developer ID installer");
}

// settings and chooser are kept as references and must outlive the page. showDeployment may be
// empty; the button that uses it checks first.
WorkspaceSettings::WorkspaceSettings(UserSettings& settings, std::function<void()> showDeployment,
                                     FileChooser& chooser, AboutValues about, QWidget* parent)
    : QWidget(parent), settings_(settings), showDeployment_(std::move(showDeployment)), chooser_(chooser)
{
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(19, 19, 19, 19);
    frame->setSpacing(10);

    auto* title = plainLabel(QStringLiteral("Settings"), this);
    title->setFont(WorkspaceTheme::systemFont(26, QFont::Bold));
    frame->addWidget(title);

    picker_ = new WorkspaceSegmentedControl(QStringLiteral("Settings section"), sections, this);
    picker_->setCurrent(tab_);
    frame->addWidget(picker_, 0, Qt::AlignLeft);
    connect(picker_, &WorkspaceSegmentedControl::chosen, this, &WorkspaceSettings::setTab);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    holder->setAutoFillBackground(false);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    holderRow->setSpacing(0);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(1100);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(2, 2, 2, 2);
    contentColumn->setSpacing(12);
    // The content takes the full width up to its maximum of 1100; beyond that, the stretch after
    // it takes the rest, so the cards stay at the leading edge.
    holderRow->addWidget(content, 1);
    holderRow->addStretch(0);
    scroll_->setWidget(holder);
    frame->addWidget(scroll_, 1);

    general_ = buildGeneral();
    contentColumn->addWidget(general_);

    channel_ = makeUpdateChannel(settings_, this, chooser_);
    updates_ = new UpdateChannelSection(channel_.get(), content);
    contentColumn->addWidget(updates_);

    email_ = buildEmail();
    email_->setParent(content);
    contentColumn->addWidget(email_);

    about_ = buildAbout(about);
    about_->setParent(content);
    contentColumn->addWidget(about_);
    contentColumn->addStretch(1);

    // Follows changes from elsewhere as well as those made by the page's own controls. Using this
    // as the context object ends the connection with the page.
    connect(&settings_, &UserSettings::changed, this, [this] { refresh(); });
    // Hides the three sections that are not current; until now none of them has been told to hide.
    setTab(tab_);
    refresh();
}

WorkspaceSettings::~WorkspaceSettings() = default;

void WorkspaceSettings::setTab(const QString& tab)
{
    tab_ = tab;
    picker_->setCurrent(tab);
    updates_->setVisible(tab == QStringLiteral("Update"));
    email_->setVisible(tab == QStringLiteral("Email Delivery"));
    about_->setVisible(tab == QStringLiteral("About"));
    // General is the fallback: a name other than these three shows it, so an unexpected tab never
    // leaves the page empty.
    general_->setVisible(tab != QStringLiteral("Update") && tab != QStringLiteral("Email Delivery") &&
                         tab != QStringLiteral("About"));
}

QStringList WorkspaceSettings::storageFolders() const
{
    // Decoded afresh on each call, so callers start from what is stored now and not from the rows
    // on screen.
    return UserSettings::decodeStorageFolders(settings_.savedFolders());
}

QSet<DiagnosticPage> WorkspaceSettings::dashboardSelection() const
{
    QSet<DiagnosticPage> pages;
    // Nothing decodable means the default, every page but the dashboard itself. A decoded empty
    // list is different: it gives an empty selection, so a user who clears the last box does not
    // get the default back.
    if (const auto stored = UserSettings::decodeDashboardScope(settings_.dashboardScope())) {
        for (DiagnosticPage page : *stored)
            pages.insert(page);
        return pages;
    }
    for (DiagnosticPage page : DiagnosticPage::allCases())
        if (page != DiagnosticPage::dashboard)
            pages.insert(page);
    return pages;
}

BytesBinding WorkspaceSettings::serviceProfileValue()
{
    // Profiles hold bytes while this setting is text, so the value is converted to UTF-8 on
    // reading and back on writing.
    return {[this] { return settings_.serviceLabels().toUtf8(); },
            // Invalid sequences become U+FFFD.
            [this](const QByteArray& bytes) { settings_.setServiceLabels(QString::fromUtf8(bytes)); }};
}

Binding<bool> WorkspaceSettings::dashboardBinding(DiagnosticPage page)
{
    return {[this, page] { return dashboardSelection().contains(page); },
            [this, page](const bool& on) {
                // Reads the whole selection, changes one page and writes the whole back. The first
                // change therefore turns the default into an explicit list: clearing one box
                // stores the other default pages.
                QSet<DiagnosticPage> pages = dashboardSelection();
                if (on)
                    pages.insert(page);
                else
                    pages.remove(page);
                settings_.setDashboardScope(UserSettings::encodeDashboardScope(pages.values()));
            }};
}

void WorkspaceSettings::saveFolders(const QStringList& paths)
{
    // Folders beyond the limit are cut from the end, so earlier ones win over newly added ones.
    // The std::min is needed because first() must not be asked for more than the list holds.
    settings_.setSavedFolders(UserSettings::encodeStorageFolders(paths.first(std::min(paths.size(), maximumFolders))));
}

void WorkspaceSettings::chooseFolders()
{
    OpenPanelRequest request;
    request.files = false;
    request.folders = true;
    request.message = QStringLiteral("Choose folders to measure during storage scans.");
    // The answer may arrive after the page is gone, so the closure holds a guarded pointer that
    // becomes null with it instead of a bare this.
    QPointer<WorkspaceSettings> self(this);
    chooser_.chooseMany(this, request, [self](const QStringList& chosen) {
        // An empty choice leaves the stored folders as they are.
        if (!self || chosen.isEmpty())
            return;
        // The list is read when the answer arrives, not when the panel opens, so changes made in
        // between are kept.
        QStringList merged = self->storageFolders();
        // Paths are brought to one absolute spelling so that duplicates can be found as plain
        // strings: "/tmp/x/" and "/tmp/./x" both become "/tmp/x". Symbolic links are not resolved,
        // so two routes to one folder remain two entries.
        for (const QString& path : chosen)
            merged.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        // Keeps the first of equal entries, so choosing a folder that is already stored does not
        // move it.
        merged.removeDuplicates();
        self->saveFolders(merged);
    });
}

SettingsProfiles* WorkspaceSettings::profileBox(Kind kind) const
{
    // Gives a null pointer for a kind that has no box.
    return profileBoxes_.value(kind);
}

QGroupBox* WorkspaceSettings::card(const QString& title, QWidget* content)
{
    // The box starts without a parent; the grid it is added to takes it over.
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    boxes_.append(box);
    return box;
}

QWidget* WorkspaceSettings::buildGeneral()
{
    auto* general = new QWidget();
    grid_ = new AdaptiveGridLayout(315, 12, general);
    grid_->setContentsMargins(0, 0, 0, 0);

    // The five profile cards share this one stored value for their profiles, and each box is told
    // its kind. The closures hold just the page pointer, so they do not depend on this function's
    // locals.
    const BytesBinding store{[this] { return settings_.profileData(); },
                             [this](const QByteArray& bytes) { settings_.setProfileData(bytes); }};
    // value reads and writes the live setting that the card's profiles stand for, while editor is
    // the widget for changing it by hand. Registering the box in profileBoxes_ is what lets
    // refresh() reach it.
    const auto profileCard = [&](const QString& title, Kind kind, BytesBinding value, QWidget* editor) {
        auto* box = new SettingsProfiles(kind, store, std::move(value), editor);
        profileBoxes_.insert(kind, box);
        grid_->addWidget(card(title, box));
    };

    // 1. General
    {
        auto* content = new QWidget();
        auto* layout = column(content, 9);
        appearance_ = pickerRow(QStringLiteral("Application Theme"), content, layout);
        // The item texts are the stored values themselves: the handler below saves the text and
        // refresh() finds the item by it, so changing a label alone would break both.
        appearance_->addItems({UserSettings::systemAppearance, UserSettings::lightAppearance,
                               UserSettings::darkAppearance});
        // activated is sent for a user's choice and not for setCurrentIndex(), so refresh() does
        // not write the value back.
        connect(appearance_, &QComboBox::activated, this,
                [this](int index) { settings_.setAppearance(appearance_->itemText(index)); });
        rememberTarget_ = new QCheckBox(QStringLiteral("Remember the last target device"), content);
        layout->addWidget(rememberTarget_);
        // clicked, unlike toggled, stays silent on setChecked(), so refresh() can set the box
        // without a write.
        connect(rememberTarget_, &QCheckBox::clicked, this, [this](bool on) { settings_.setRememberTarget(on); });
        grid_->addWidget(card(QStringLiteral("General"), content));
    }

    // 2. Dashboard profiles
    {
        auto* editor = new QWidget();
        auto* layout = column(editor, 5);
        layout->addWidget(note(QStringLiteral("Include these sections when you probe a target."), editor));
        for (DiagnosticPage page : DiagnosticPage::allCases()) {
            // The dashboard is what gathers these sections, so it is not offered as one of them.
            if (page == DiagnosticPage::dashboard)
                continue;
            // A single "&" would mark a shortcut letter.
            auto* toggle = new QCheckBox(QString(page.title()).replace(u'&', QStringLiteral("&&")), editor);
            toggle->setAccessibleName(page.title());
            dashboardToggles_.insert(page, toggle);
            layout->addWidget(toggle);
            // Goes through the binding, so a click changes one page and keeps the rest of the
            // selection.
            connect(toggle, &QCheckBox::clicked, this, [this, page](bool on) { dashboardBinding(page).write(on); });
        }
        // This binding passes the encoded scope through unchanged, unlike dashboardBinding(),
        // which works on single pages.
        profileCard(QStringLiteral("Dashboard Profiles"), Kind::dashboard,
                    {[this] { return settings_.dashboardScope(); },
                     [this](const QByteArray& bytes) { settings_.setDashboardScope(bytes); }},
                    editor);
    }

    // 3. Storage profiles
    {
        auto* editor = new QWidget();
        auto* layout = column(editor, 7);
        // The rows have a container of their own, so refreshFolders() can empty and refill it
        // without touching the button and the note below.
        folderRows_ = new QWidget(editor);
        folderRowsLayout_ = column(folderRows_, 7);
        layout->addWidget(folderRows_);
        addFolder_ = new QPushButton(QStringLiteral("Add Folder…"), editor);
        layout->addWidget(addFolder_, 0, Qt::AlignLeft);
        connect(addFolder_, &QPushButton::clicked, this, &WorkspaceSettings::chooseFolders);
        layout->addWidget(note(QStringLiteral("Storage scans measure allocated space in these folders on this Mac."),
                               editor));
        profileCard(QStringLiteral("Storage Profiles"), Kind::storage,
                    {[this] { return settings_.savedFolders(); },
                     [this](const QByteArray& bytes) { settings_.setSavedFolders(bytes); }},
                    editor);
    }

    // 4. Service monitor profiles
    {
        auto* editor = new QWidget();
        auto* layout = column(editor, 7);
        layout->addWidget(plainLabel(QStringLiteral("Monitored launchd labels"), editor));
        serviceLabels_ = new QPlainTextEdit(editor);
        serviceLabels_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        serviceLabels_->setMinimumHeight(75);
        serviceLabels_->setAccessibleName(QStringLiteral("Monitored launchd labels"));
        // Tab moves on to the next control instead of entering a tab character into a label.
        serviceLabels_->setTabChangesFocus(true);
        layout->addWidget(serviceLabels_);
        // QPlainTextEdit has no signal for user edits alone: textChanged also fires on
        // setPlainText(). filling_, set during refresh(), keeps that from being saved as an edit.
        connect(serviceLabels_, &QPlainTextEdit::textChanged, this, [this] {
            if (!filling_)
                settings_.setServiceLabels(serviceLabels_->toPlainText());
        });
        layout->addWidget(note(QStringLiteral("Enter one exact label per line. Run Performance on this Mac to view "
                                              "their state."),
                               editor));
        profileCard(QStringLiteral("Service Monitor Profiles"), Kind::services, serviceProfileValue(), editor);
    }

    // 5, 6. Windows profiles
    {
        // The editor and the profile card get the same binding, so a write through one is what the
        // other reads at its next refresh.
        const BytesBinding storage{[this] { return settings_.windowsStorage(); },
                                   [this](const QByteArray& bytes) { settings_.setWindowsStorage(bytes); }};
        windowsStorage_ = new WindowsProfileEditor(storage, true);
        profileCard(QStringLiteral("Windows Storage Profiles"), Kind::windowsStorage, storage, windowsStorage_);
        const BytesBinding services{[this] { return settings_.windowsServices(); },
                                    [this](const QByteArray& bytes) { settings_.setWindowsServices(bytes); }};
        windowsServices_ = new WindowsProfileEditor(services, false);
        profileCard(QStringLiteral("Windows Service Monitor Profiles"), Kind::windowsServices, services,
                    windowsServices_);
    }

    // 7. Diagnostics
    {
        auto* content = new QWidget();
        auto* layout = column(content, 9);
        windowsLogHours_ = pickerRow(QStringLiteral("Windows Event Log Window"), content, layout);
        // The number is stored as item data beside its label; saving and finding an entry both use
        // the data, so the wording can change freely.
        for (const qint64 hours : {1, 6, 12, 24, 48, 72, 168})
            windowsLogHours_->addItem(QStringLiteral("%1 hours").arg(hours), hours);
        connect(windowsLogHours_, &QComboBox::activated, this, [this](int index) {
            settings_.setWindowsLogHours(windowsLogHours_->itemData(index).toLongLong());
        });
        logMinutes_ = pickerRow(QStringLiteral("Unified Log Window"), content, layout);
        for (const qint64 minutes : {5, 15, 30, 60, 120})
            logMinutes_->addItem(QStringLiteral("%1 minutes").arg(minutes), minutes);
        connect(logMinutes_, &QComboBox::activated, this,
                [this](int index) { settings_.setLogMinutes(logMinutes_->itemData(index).toLongLong()); });
        grid_->addWidget(card(QStringLiteral("Diagnostics"), content));
    }

    // 8. macOS / SSH
    {
        auto* content = new QWidget();
        auto* layout = column(content, 7);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(plainLabel(QStringLiteral("Default macOS SSH user"), content));
        sshUser_ = new QLineEdit(content);
        sshUser_->setAccessibleName(QStringLiteral("Default macOS SSH user"));
        row->addWidget(sshUser_, 1);
        layout->addLayout(row);
        // textEdited reports typing but not setText(), so filling the field in refresh() causes no
        // write.
        connect(sshUser_, &QLineEdit::textEdited, this, [this](const QString& text) { settings_.setSshUser(text); });
        layout->addWidget(note(QStringLiteral("Connections use your existing OpenSSH identity or agent and require a "
                                              "trusted host key."),
                               content));
        grid_->addWidget(card(QStringLiteral("macOS / SSH Configuration"), content));
    }
    return general;
}

QGroupBox* WorkspaceSettings::buildEmail()
{
    // Built without a parent; the constructor puts the box into the scrolled content.
    auto* box = new QGroupBox(QStringLiteral("Remote Support Invitation Delivery"));
    auto* layout = new QVBoxLayout(box);
    auto* content = new QWidget(box);
    layout->addWidget(content);
    auto* stack = column(content, 8);
    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(16);
    rows->setColumnStretch(1, 1);
    labelledRow(rows, QStringLiteral("Delivery"), QStringLiteral("Default mail app"), content);
    stack->addLayout(rows);
    auto* explanation = new SecondaryLabel(QStringLiteral("Email Remote Support Agent prepares an invitation in your "
                                                          "mail app for review and sending."),
                                           content);
    stack->addWidget(explanation);
    openDeployment_ = new WorkspacePrimaryButton(QStringLiteral("Open Deployment & Clients"), content);
    stack->addWidget(openDeployment_, 0, Qt::AlignLeft);
    connect(openDeployment_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without a handler the button does
        // nothing.
        if (showDeployment_)
            showDeployment_();
    });
    return box;
}

QWidget* WorkspaceSettings::buildAbout(const AboutValues& about)
{
    auto* holder = new QWidget();
    auto* outer = column(holder, 12);
    auto* box = new QGroupBox(QStringLiteral("Orvane"), holder);
    auto* boxLayout = new QVBoxLayout(box);
    auto* content = new QWidget(box);
    boxLayout->addWidget(content);
    auto* rows = new QGridLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(7);
    rows->setColumnStretch(1, 1);
    // These values are taken once when the page is built and take no part in refresh().
    labelledRow(rows, QStringLiteral("Version"), about.version, content);
    labelledRow(rows, QStringLiteral("Runtime"), about.runtime, content);
    labelledRow(rows, QStringLiteral("Distribution"), AboutValues::distribution(about.buildMode), content);
    outer->addWidget(box);
    return holder;
}

QList<QPushButton*> WorkspaceSettings::folderRemoveButtons() const
{
    QList<QPushButton*> buttons;
    // Rows waiting for deleteLater() are still children and would be found too; refreshFolders()
    // has marked their buttons, so they are skipped here.
    for (QPushButton* button : folderRows_->findChildren<QPushButton*>())
        if (!button->property("orvaneRemoved").toBool())
            buttons.append(button);
    return buttons;
}

void WorkspaceSettings::refreshFolders()
{
    const QStringList folders = storageFolders();
    // Set before the early return below, so the button is right even when the list has not
    // changed, as with an empty list at the start.
    addFolder_->setEnabled(folders.size() < maximumFolders);
    // refresh() runs for changes to other settings too; leaving equal rows in place avoids
    // needless rebuilding and keeps the focus and text selection in them.
    if (folders == shownFolders_)
        return;
    shownFolders_ = folders;
    // The old rows go later: a press on one of their buttons may be running now.
    while (QLayoutItem* item = folderRowsLayout_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Hidden at once, since the row lives on until control returns to the event loop and
            // would otherwise stay visible beside the new ones.
            row->hide();
            for (QPushButton* button : row->findChildren<QPushButton*>())
                button->setProperty("orvaneRemoved", true);
            row->deleteLater();
        }
        // Frees the layout's entry alone; the row widget is left to deleteLater().
        delete item;
    }
    for (const QString& path : folders) {
        auto* row = new QWidget(folderRows_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* shown = plainLabel(path, row);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setWordWrap(true);
        // A long path would otherwise ask for its own width and push the row wider than its card;
        // with the hint ignored, the label takes the space that is left and wraps.
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(shown, 1);
        auto* remove = new QPushButton(QStringLiteral("Remove"), row);
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        // The buttons share one text, so the path tells a screen reader which folder each belongs
        // to.
        remove->setAccessibleDescription(path);
        QPalette link = remove->palette();
        link.setColor(QPalette::ButtonText, WorkspaceTheme::accent().resolve(this));
        remove->setPalette(link);
        layout->addWidget(remove, 0, Qt::AlignTop);
        // The closure copies the path and reads the stored list again at the click, so it removes
        // by value and not by position. With A and B stored, pressing the button of A writes back
        // B alone; if the path is already gone, nothing is removed.
        connect(remove, &QPushButton::clicked, this, [this, path] {
            QStringList kept = storageFolders();
            kept.removeAll(path);
            saveFolders(kept);
        });
        folderRowsLayout_->addWidget(row);
    }
}

void WorkspaceSettings::refresh()
{
    // From here until it is cleared below, the label editor's handler ignores textChanged. An
    // early return between the two would leave later typing unsaved.
    filling_ = true;
    // A stored value that the picker does not offer gives index -1 and so a blank picker, and the
    // setting itself is left untouched. The same holds for the two log windows: 36 hours, for
    // instance, is not in the list.
    appearance_->setCurrentIndex(appearance_->findText(settings_.appearance()));
    rememberTarget_->setChecked(settings_.rememberTarget());
    windowsLogHours_->setCurrentIndex(windowsLogHours_->findData(settings_.windowsLogHours()));
    logMinutes_->setCurrentIndex(logMinutes_->findData(settings_.logMinutes()));
    // Typing here can lead straight back to this function through the changed signal. Setting an
    // equal text again would move the cursor to the end in the middle of a word.
    if (sshUser_->text() != settings_.sshUser())
        sshUser_->setText(settings_.sshUser());
    // Computed once for the whole loop, since each call decodes the stored scope again.
    const QSet<DiagnosticPage> selection = dashboardSelection();
    for (auto it = dashboardToggles_.begin(); it != dashboardToggles_.end(); ++it)
        it.value()->setChecked(selection.contains(it.key()));
    const QString labels = settings_.serviceLabels();
    // As with the user field, an equal text is left alone: setPlainText() would also reset the
    // cursor and drop the undo history at each keystroke.
    if (serviceLabels_->toPlainText() != labels)
        serviceLabels_->setPlainText(labels);
    filling_ = false;
    // Comes after the flag is cleared because the folder rows and the editors below do not depend
    // on it.
    refreshFolders();
    windowsStorage_->refresh();
    windowsServices_->refresh();
    // The boxes are refreshed last, when the editors already show the stored values.
    for (SettingsProfiles* box : profileBoxes_)
        box->refresh();
}

} // namespace ov
