/*
 * Edits one stored profile through a form that keeps no profile of its own. A change in a widget
 * goes to field, which decodes the stored bytes, alters one member, cuts the texts and writes the
 * result; refresh then shows what the store holds. While refresh fills the widgets, filling_ is
 * set so that their signals are not taken for edits. storage_ selects the decoder, and the same
 * flag selects the wording and the widgets in the constructor.
 */
#include "app/WindowsProfileEditor.h"

#include "console/UserSettings.h"
#include "diagnostics/views/WorkspaceTheme.h"
#include "platform/Text.h"
#include "diagnostics/views/SecondaryLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ov {

WindowsProfileEditor::WindowsProfileEditor(BytesBinding data, bool storage, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), storage_(storage)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(7);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    label_ = new QLineEdit(this);
    label_->setAccessibleName(QStringLiteral("Collection label"));
    form->addRow(QStringLiteral("Collection label"), label_);
    selection_ = new QComboBox(this);
    const QString selectionTitle = storage ? QStringLiteral("User scope") : QStringLiteral("Expected state");
    selection_->setAccessibleName(selectionTitle);
    // These texts are also the stored values: the chosen item's text is written to the profile,
    // and refresh finds the item by it. Rewording an item would leave profiles saved with the old
    // text without a match.
    selection_->addItems(storage ? QStringList{QStringLiteral("Interactive User"), QStringLiteral("All Users"),
                                               QStringLiteral("Machine")}
                                 : QStringList{QStringLiteral("Any"), QStringLiteral("Running"),
                                               QStringLiteral("Stopped")});
    form->addRow(selectionTitle, selection_);
    column->addLayout(form);

    // In services mode the check box is never made and cloudAware_ stays null, so later uses test
    // it.
    if (storage) {
        cloudAware_ = new QCheckBox(QStringLiteral("Cloud-aware"), this);
        column->addWidget(cloudAware_);
    }

    auto* note = new SecondaryLabel(storage ? QStringLiteral("Target paths, one per line. Relative paths resolve "
                                                             "under the selected profile.")
                                            : QStringLiteral("Windows service names or patterns, one per line."),
                                    this);
    note->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    column->addWidget(note);

    lines_ = new QPlainTextEdit(this);
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines_->setMinimumHeight(65);
    lines_->setAccessibleName(storage ? QStringLiteral("Windows paths") : QStringLiteral("Windows services"));
    // Tab moves to the next widget instead of putting a tab character into the list.
    lines_->setTabChangesFocus(true);
    column->addWidget(lines_);

    // textEdited fires for the user's typing but not for setText, so this handler needs no
    // filling_ check; the signals used below fire for both.
    connect(label_, &QLineEdit::textEdited, this, [this](const QString& text) {
        field([&text](WindowsScanProfile& profile) { profile.name = text; });
    });
    connect(selection_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!filling_)
            field([&text](WindowsScanProfile& profile) { profile.selection = text; });
    });
    if (cloudAware_)
        connect(cloudAware_, &QCheckBox::toggled, this, [this](bool on) {
            if (!filling_)
                field([on](WindowsScanProfile& profile) { profile.cloudAware = on; });
        });
    connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_)
            field([text = lines_->toPlainText()](WindowsScanProfile& profile) { profile.lines = text; });
    });
    refresh();
}

// Decodes the bytes anew on each call, so a change made to the store elsewhere is seen.
WindowsScanProfile WindowsProfileEditor::settings() const
{
    const QByteArray bytes = data_.read();
    return storage_ ? UserSettings::decodeWindowsStorage(bytes) : UserSettings::decodeWindowsServices(bytes);
}

void WindowsProfileEditor::field(const std::function<void(WindowsScanProfile&)>& change)
{
    // Starts from the stored profile and not from the widgets, so the other members keep their
    // stored values.
    WindowsScanProfile profile = settings();
    change(profile);
    // The cuts come after the change, so they also hold for pasted text: a name of 70 characters
    // is stored as its first 64, and the refresh below shows the shortened name.
    profile.name = text::graphemePrefix(profile.name, maximumNameLength);
    profile.lines = text::graphemePrefix(profile.lines, maximumLinesLength);
    const QByteArray encoded = UserSettings::encodeWindowsProfile(profile);
    // An empty encoding is not written. The store keeps its old bytes, and refresh puts the widget
    // back to them.
    if (!encoded.isEmpty())
        data_.write(encoded);
    refresh();
}

void WindowsProfileEditor::refresh()
{
    const WindowsScanProfile profile = settings();
    // Without this flag, a stored selection that matches no item would set index -1, whose empty
    // text would then be written over the stored one.
    filling_ = true;
    // setText moves the cursor to the end, so the text is replaced only when it differs; ordinary
    // typing leaves it alone. The old position is limited to the new length: 65 after a cut to 64
    // becomes 64.
    if (label_->text() != profile.name) {
        const int cursor = label_->cursorPosition();
        label_->setText(profile.name);
        label_->setCursorPosition(std::min<int>(cursor, int(profile.name.size())));
    }
    // A stored choice that is none of the items shows no item.
    selection_->setCurrentIndex(selection_->findText(profile.selection));
    if (cloudAware_)
        cloudAware_->setChecked(profile.cloudAware);
    // Replacing the whole document resets the cursor and the undo history, so this too happens
    // only on a difference. The cursor is fetched again afterwards and its position kept within
    // the new text.
    if (lines_->toPlainText() != profile.lines) {
        QTextCursor cursor = lines_->textCursor();
        const int position = cursor.position();
        lines_->setPlainText(profile.lines);
        cursor = lines_->textCursor();
        cursor.setPosition(std::min<int>(position, int(profile.lines.size())));
        lines_->setTextCursor(cursor);
    }
    filling_ = false;
}

} // namespace ov
