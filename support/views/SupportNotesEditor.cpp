/*
 * The viewer holds the notes, the draft and the error, while this widget keeps only whether it is
 * presented, the last seen session state and the load it started. Edits go straight into the
 * viewer's draft, and the viewer's change signal brings the widgets back in step through
 * refresh(). Being presented, or a flip of the session state while presented, starts a load after
 * the previous one has been cancelled.
 */
#include "support/views/SupportNotesEditor.h"

#include "diagnostics/views/WorkspaceTheme.h"
#include "support/model/SupportViewer.h"
#include "diagnostics/views/ProgressRow.h"
#include "diagnostics/views/SecondaryLabel.h"
#include "support/views/SupportColors.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ov {

using WorkspaceTheme::TextStyle;

SupportNotesEditor::SupportNotesEditor(SupportViewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* intro = new SecondaryLabel(QStringLiteral("Visible only to the technician in this session."), this);
    intro->setFont(WorkspaceTheme::systemFont(TextStyle::caption));
    layout->addWidget(intro);

    editorBlock_ = new QWidget(this);
    auto* block = new QVBoxLayout(editorBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    editor_ = new QPlainTextEdit(editorBlock_);
    editor_->setAccessibleName(QStringLiteral("Session notes"));
    // Tab moves on to the next control, so the keyboard cannot get stuck in the editor.
    editor_->setTabChangesFocus(true);
    block->addWidget(editor_, 1);
    auto* saveRow = new QHBoxLayout;
    counter_ = new SecondaryLabel(QString(), editorBlock_);
    counter_->setWordWrap(false);
    counter_->setFont(WorkspaceTheme::systemFont(TextStyle::caption));
    saveRow->addWidget(counter_);
    saveRow->addStretch(1);
    saveButton_ = new QPushButton(QStringLiteral("Save Notes"), editorBlock_);
    saveButton_->setAutoDefault(false);
    saveRow->addWidget(saveButton_);
    block->addLayout(saveRow);
    layout->addWidget(editorBlock_, 1);

    loadingRow_ = new ProgressRow(QStringLiteral("Loading notes…"), this);
    layout->addWidget(loadingRow_);

    retryButton_ = new QPushButton(QStringLiteral("Retry Loading Notes"), this);
    retryButton_->setAutoDefault(false);
    layout->addWidget(retryButton_, 0, Qt::AlignLeft);

    waitingLine_ = new SecondaryLabel(QStringLiteral("Notes are available once the session connects."), this);
    waitingLine_->setFont(WorkspaceTheme::systemFont(TextStyle::callout));
    layout->addWidget(waitingLine_);

    errorLine_ = new WarningLabel(this);
    layout->addWidget(errorLine_);
    // Content sits at the top when the editor is not there to fill the panel.
    layout->addStretch(0);

    // textChanged also fires for changes made by the program, which is why refresh() blocks the
    // editor's signals while it replaces the text.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { viewer_.setNotesDraft(editor_->toPlainText()); });
    // Save and retry are not tied to the editor being on screen.
    connect(saveButton_, &QPushButton::clicked, this, [this] { viewer_.saveNotes(); });
    // This job is not kept in load_, so cancelLoad() has no hold on it.
    connect(retryButton_, &QPushButton::clicked, this, [this] { viewer_.loadNotes(); });
    connect(&viewer_, &SupportViewer::changed, this, [this] {
        // The new state is recorded before the load starts. Should loading emit the change signal
        // at once, the nested call then sees no difference and does not start another load.
        if (presented_ && viewer_.sessionActive() != lastActive_) {
            lastActive_ = viewer_.sessionActive();
            startLoad();
        }
        refresh();
    });
    lastActive_ = viewer_.sessionActive();
    refresh();
}

SupportNotesEditor::~SupportNotesEditor()
{
    cancelLoad();
}

QWidget* SupportNotesEditor::loadingRow() const
{
    return loadingRow_;
}

// A repeated value returns at once, so a caller may pass the current state on each of its
// refreshes without restarting the load. Recording the session state here keeps the next change
// signal from loading a second time.
void SupportNotesEditor::setPresented(bool presented)
{
    if (presented == presented_)
        return;
    presented_ = presented;
    if (presented) {
        lastActive_ = viewer_.sessionActive();
        startLoad();
    } else {
        cancelLoad();
    }
    refresh();
}

// Cancelling first means load_ never stands for more than one load.
void SupportNotesEditor::startLoad()
{
    cancelLoad();
    load_ = viewer_.loadNotes();
}

void SupportNotesEditor::cancelLoad()
{
    if (load_)
        load_->cancel();
    load_.reset();
}

// The test for saved notes stands before the comparison that dereferences them. The length is
// counted in UTF-16 units, as QString::size() does, and a draft of exactly the maximum length may
// still be saved.
bool SupportNotesEditor::canSave() const
{
    return viewer_.sessionActive() && !viewer_.notesBusy() && viewer_.savedNotes()
           && viewer_.notesDraft() != *viewer_.savedNotes()
           && viewer_.notesDraft().size() <= SupportViewer::maxNotesLength;
}

void SupportNotesEditor::refresh()
{
    const bool loaded = viewer_.savedNotes().has_value();
    const bool busy = viewer_.notesBusy();
    const bool active = viewer_.sessionActive();
    // The four conditions exclude each other and leave no gap, so exactly one part shows: the
    // editor once loaded, the loading line while busy, the retry button after an error in an
    // active session, and the waiting line otherwise.
    editorBlock_->setVisible(loaded);
    loadingRow_->setVisible(!loaded && busy);
    retryButton_->setVisible(!loaded && !busy && viewer_.notesError() && active);
    waitingLine_->setVisible(!loaded && !busy && !(viewer_.notesError() && active));

    // While the user types, editor and draft agree and the text is left alone; replacing it would
    // lose the cursor position and the undo history. The blocker keeps the replacement from being
    // written back to the viewer as an edit.
    if (editor_->toPlainText() != viewer_.notesDraft()) {
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(viewer_.notesDraft());
        editor_->moveCursor(QTextCursor::End);
    }
    editor_->setEnabled(active && !busy);
    counter_->setText(QString::number(viewer_.notesDraft().size()) + QStringLiteral("/")
                      + QString::number(SupportViewer::maxNotesLength));
    saveButton_->setEnabled(canSave());

    errorLine_->setText(viewer_.notesError().value_or(QString()));
    errorLine_->setVisible(viewer_.notesError().has_value());
}

} // namespace ov
