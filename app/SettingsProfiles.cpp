/*
 * Connects two byte bindings: the store with the saved profiles, and the setting they are variants
 * of. Saving and deleting read the store, decode it, change the list and write it back; apply and
 * reset write only the setting. Each path ends in refresh(), which rebuilds the picker and the
 * button states from freshly read bytes. The only state kept between calls is the selected id and
 * the text in the name field.
 */
#include "app/SettingsProfiles.h"

#include "diagnostics/views/WorkspaceButtonRow.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

SettingsProfiles::SettingsProfiles(Kind kind, BytesBinding store, BytesBinding value, QWidget* editor,
                                   QWidget* parent)
    : QWidget(parent), kind_(kind), store_(std::move(store)), value_(std::move(value))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* pickerRow = new QHBoxLayout();
    pickerRow->setSpacing(8);
    auto* pickerTitle = new QLabel(QStringLiteral("Saved profile"), this);
    pickerRow->addWidget(pickerTitle);
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Saved profile"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setMinimumContentsLength(12);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);

    actions_ = new WorkspaceButtonRow(this);
    // Its height follows the width; the stacked height is no minimum of the
    // card, which the settings grid would otherwise keep in every column.
    QSizePolicy policy = actions_->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    actions_->setSizePolicy(policy);
    apply_ = new QPushButton(settingsProfiles::applyTitle(kind), this);
    reset_ = new QPushButton(settingsProfiles::resetTitle(kind), this);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    for (QPushButton* button : {apply_, reset_, delete_})
        actions_->addButton(button);
    column->addWidget(actions_);

    unreadable_ = new SecondaryLabel(QStringLiteral("Saved profiles could not be read."), this);
    unreadable_->setFont(WorkspaceTheme::systemFont(WorkspaceTheme::TextStyle::caption));
    column->addWidget(unreadable_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    // The box adopts the editor and deletes it with its other children. The pointer must not be
    // null.
    editor->setParent(this);
    column->addWidget(editor);

    auto* saveRow = new QHBoxLayout();
    saveRow->setSpacing(8);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Profile name"));
    name_->setAccessibleName(QStringLiteral("Profile name"));
    saveRow->addWidget(name_, 1);
    save_ = new QPushButton(QStringLiteral("Save Profile"), this);
    saveRow->addWidget(save_);
    column->addLayout(saveRow);

    // Clearing and refilling the picker also changes its index. Without the filling_ guard,
    // refresh() would land here, drop the selection and call itself again through select().
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        // The first row, "Select a profile", carries no data, so its QVariant is invalid and
        // choosing it clears the selection.
        const QVariant id = picker_->itemData(index);
        select(id.isValid() ? std::optional(id.toUuid()) : std::nullopt);
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (const auto profile = choice())
            value_.write(profile->value);
        refresh();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Reset means storing empty bytes. The selected profile and the name field stay as they
        // are.
        value_.write(QByteArray());
        refresh();
    });
    connect(delete_, &QPushButton::clicked, this, [this] { remove(); });
    // Each edit can change whether saving is allowed. refresh() leaves the name field alone, so
    // this does not loop.
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return does not pass through the button, so the button's enabled state is checked here.
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (save_->isEnabled())
            save();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    refresh();
}

// Reads and decodes on each call, with no cache, so changes made by another box on the same store
// appear at the next refresh().
std::optional<QList<SettingsProfiles::Profile>> SettingsProfiles::storedProfiles() const
{
    return settingsProfiles::decode(store_.read());
}

// Gives the same empty list for an unreadable store and for one without profiles. Code that writes
// must use the optional form to tell them apart.
QList<SettingsProfiles::Profile> SettingsProfiles::profiles() const
{
    return storedProfiles().value_or(QList<Profile>());
}

// selected_ is only an id and may outlive its profile. An id that is gone from the store, or that
// belongs to another kind, yields no choice.
std::optional<SettingsProfiles::Profile> SettingsProfiles::choice() const
{
    if (!selected_)
        return std::nullopt;
    for (const Profile& profile : profiles())
        if (profile.id == *selected_ && profile.kind == kind_)
            return profile;
    return std::nullopt;
}

QString SettingsProfiles::validName() const
{
    return settingsProfiles::validName(name_->text());
}

// selected_ must be set first because choice() reads it. A changed name already triggers refresh()
// through textChanged; the explicit call covers the case where the text stays the same.
void SettingsProfiles::select(std::optional<QUuid> id)
{
    selected_ = id;
    const auto chosen = choice();
    name_->setText(chosen ? chosen->name : QString());
    refresh();
}

QByteArray SettingsProfiles::encode(const QList<Profile>& profiles, const QByteArray& current)
{
    return settingsProfiles::encode(profiles, current);
}

void SettingsProfiles::save()
{
    // One read serves both the decoding and the encoding, so the list and the bytes handed to
    // encode() belong together.
    const QByteArray current = store_.read();
    const auto stored = settingsProfiles::decode(current);
    // Bytes that do not decode may still hold every profile: they are never overwritten.
    if (!stored || !settingsProfiles::canSave(name_->text()))
        return;
    const auto saved = settingsProfiles::save(*stored, kind_, name_->text(), value_.read(), QUuid::createUuid());
    store_.write(encode(saved.profiles, current));
    // Comes after the write, since select() looks the profile up in the store. It uses the id
    // reported by the save, not the UUID passed in.
    select(saved.id);
}

void SettingsProfiles::remove()
{
    const QByteArray current = store_.read();
    const auto stored = settingsProfiles::decode(current);
    // A choice implies that selected_ holds an id, which makes the dereference below valid. The
    // setting itself keeps its bytes.
    if (!stored || !choice())
        return;
    store_.write(encode(settingsProfiles::removing(*stored, *selected_), current));
    select(std::nullopt);
}

void SettingsProfiles::refresh()
{
    const auto stored = storedProfiles();
    const QList<Profile> listed = stored.value_or(QList<Profile>());

    filling_ = true;
    picker_->clear();
    picker_->addItem(QStringLiteral("Select a profile"));
    // Row 0 is the prompt, so 0 also means "not found yet" and the first match wins. With one
    // profile of another kind, then B and C of this kind, and C selected, the rows are prompt, B,
    // C: the count is 3 when C is added and current becomes 2.
    int current = 0;
    for (const Profile& profile : listed) {
        if (profile.kind != kind_)
            continue;
        picker_->addItem(profile.name, profile.id);
        if (selected_ && profile.id == *selected_ && current == 0)
            current = picker_->count() - 1;
    }
    picker_->setCurrentIndex(current);
    filling_ = false;

    const bool chosen = choice().has_value();
    apply_->setEnabled(chosen);
    // Depends on the setting alone, so Reset stays available without a chosen profile and even
    // when the store cannot be read.
    reset_->setEnabled(!value_.read().isEmpty());
    delete_->setEnabled(chosen && stored);
    save_->setEnabled(stored && settingsProfiles::canSave(name_->text()));
    unreadable_->setVisible(!stored);
}

} // namespace ov
