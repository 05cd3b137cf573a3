#pragma once

#include "support/model/SupportJob.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ov {

class SupportViewer;
class ProgressRow;

// The private notes of a support session, as the side panel shows them: the
// editor with its length counter and "Save Notes" once the notes are loaded,
// the loading line, the retry button, or the waiting line, and the last
// notes failure. While presented it loads the notes, and again whenever the
// session becomes active or inactive; the load in flight is cancelled when
// the editor stops being presented or the session changes again.
class SupportNotesEditor final : public QWidget {
    Q_OBJECT

public:
    explicit SupportNotesEditor(SupportViewer& viewer, QWidget* parent = nullptr);
    ~SupportNotesEditor() override;

    void setPresented(bool presented);
    bool presented() const { return presented_; }

    QPlainTextEdit* editor() const { return editor_; }
    QLabel* counter() const { return counter_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* retryButton() const { return retryButton_; }
    QWidget* loadingRow() const;
    QLabel* waitingLine() const { return waitingLine_; }
    QLabel* errorLine() const { return errorLine_; }

    // "Save Notes" may be pressed.
    bool canSave() const;

private:
    void refresh();
    void startLoad();
    void cancelLoad();

    SupportViewer& viewer_;
    bool presented_ = false;
    bool lastActive_ = false;
    std::optional<SupportJob> load_;

    QWidget* editorBlock_;
    QPlainTextEdit* editor_;
    QLabel* counter_;
    QPushButton* saveButton_;
    ProgressRow* loadingRow_;
    QPushButton* retryButton_;
    QLabel* waitingLine_;
    QLabel* errorLine_;
};

} // namespace ov
