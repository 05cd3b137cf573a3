#pragma once

#include "console/SettingsProfileStore.h"

#include <QByteArray>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ov {

class WorkspaceButtonRow;

// A read-write reference to one stored setting.
template <class T>
struct Binding {
    std::function<T()> read;
    std::function<void(const T&)> write;
};
using BytesBinding = Binding<QByteArray>;

// The box that keeps named variants of one setting: the picker of saved
// profiles, apply, reset and delete, the setting's own editor, and the name
// field with "Save Profile". It copies the setting's bytes and never
// interprets them. All boxes share one store of profiles of every kind.
class SettingsProfiles : public QWidget {
    Q_OBJECT
public:
    using Kind = settingsProfiles::Kind;
    using Profile = settingsProfiles::Profile;

    SettingsProfiles(Kind kind, BytesBinding store, BytesBinding value, QWidget* editor, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // The store's profiles, or none when it does not decode.
    std::optional<QList<Profile>> storedProfiles() const;
    // The store's profiles; none listed when it does not decode.
    QList<Profile> profiles() const;
    // The chosen profile of this box's kind.
    std::optional<Profile> choice() const;
    QString validName() const;
    std::optional<QUuid> selected() const { return selected_; }

    void select(std::optional<QUuid> id);
    void save();
    static QByteArray encode(const QList<Profile>& profiles, const QByteArray& current);

    // Reads the store and the setting again.
    void refresh();

    QComboBox* picker() const { return picker_; }
    WorkspaceButtonRow* actions() const { return actions_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* deleteButton() const { return delete_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    // "Saved profiles could not be read.", shown while the store does not decode.
    QLabel* unreadableNote() const { return unreadable_; }

private:
    void remove();

    Kind kind_;
    BytesBinding store_;
    BytesBinding value_;
    std::optional<QUuid> selected_;
    bool filling_ = false;

    QComboBox* picker_ = nullptr;
    WorkspaceButtonRow* actions_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* unreadable_ = nullptr;
};

} // namespace ov
