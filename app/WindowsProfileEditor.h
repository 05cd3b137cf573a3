#pragma once

#include "app/SettingsProfiles.h"
#include "collect/mac/WindowsScanProfile.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace ov {

// The editor of one Windows profile stored as JSON bytes: storage mode (user
// scope, cloud-aware, target paths) or services mode (expected state, service
// names). It stores nothing until a field is changed; every change writes the
// whole profile, its name cut to 64 and its lines to 4,096 user-perceived
// characters.
class WindowsProfileEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype maximumNameLength = 64;
    static constexpr qsizetype maximumLinesLength = 4096;

    WindowsProfileEditor(BytesBinding data, bool storage, QWidget* parent = nullptr);

    // The stored profile, or the default of the mode.
    WindowsScanProfile settings() const;
    // Writes one field: the stored profile (or the default) with `change`
    // applied and both cuts made.
    void field(const std::function<void(WindowsScanProfile&)>& change);

    // Shows the stored profile again.
    void refresh();

    QLineEdit* labelField() const { return label_; }
    QComboBox* selectionPicker() const { return selection_; }
    QCheckBox* cloudAwareToggle() const { return cloudAware_; }
    QPlainTextEdit* linesEditor() const { return lines_; }

private:
    BytesBinding data_;
    bool storage_;
    bool filling_ = false;
    QLineEdit* label_ = nullptr;
    QComboBox* selection_ = nullptr;
    QCheckBox* cloudAware_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
};

} // namespace ov
