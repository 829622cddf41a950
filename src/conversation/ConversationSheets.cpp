/*
 * Opens, tracks and closes the sheets that show over a conversation, driven by flags in the screen
 * state. Each redraw compares every flag with the QPointer held for that sheet. A set flag with no
 * live dialog builds one, marks it to delete itself on close, and opens it. When it finishes, it
 * clears its own flag, so setting the flag again later opens a fresh sheet. Sheets from the
 * screen's factories go through presentLaterSheet and share the m_laterSheets slots, while the
 * built-in sheets are built inline in redraw. Every callback checks a QPointer to this part,
 * because the dialogs can outlive it.
 */
#include "conversation/ConversationSheets.h"

#include "approvals/ApprovalCard.h" // RecoveryCenter.h uses it inline
#include "approvals/RecoveryCenter.h"
#include "conversation/ConversationTail.h"
#include "conversation/core/ConversationMemories.h"
#include "compose/core/ConversationComposerStore.h"
#include "library/LibraryConfirmationView.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "runs/AcceptanceViews.h"
#include "runs/RunInspector.h"
#include "text/Localization.h"
#include "transcript/ExpandedReadingView.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {
// A sheet that has closed is deleted only when the event loop comes round;
// for what opens next it is gone already, so a flag set again at once opens
// a new one instead of waiting on the closed one.
void forgetClosedSheet(QPointer<QDialog> &sheet)
{
    // A live but hidden sheet has been closed and only waits for its deferred deletion; clearing
    // the pointer lets the caller treat the slot as empty.
    if (sheet && !sheet->isVisible())
        sheet.clear();
}
} // namespace

ConversationSheets::ConversationSheets(ConversationView &screen, const SessionLists &sessions,
                                       const ConversationView::Sheets &sheets, LibraryConfirmationView &library,
                                       const ConversationTail &tail)
    : m_screen(screen), m_sessions(sessions), m_sheets(sheets), m_library(library),
      m_tail(tail)
{
    // Both copies are reset, so choosing the same item again later differs from m_libraryChoice
    // and is sent to the view once more.
    connect(&m_library, &LibraryConfirmationView::itemCleared, this, [this] {
        m_libraryChoice.reset();
        m_screen.state().setLibraryChoice(std::nullopt);
    });
}

RunInspector *ConversationSheets::inspector() const
{
    // The inspector is found by type among the dialog's children; once the dialog is deleted the
    // QPointer reads null and so does the result.
    return m_inspector ? m_inspector->findChild<RunInspector *>() : nullptr;
}

void ConversationSheets::close()
{
    // Deleting a null QPointer deletes nothing, so sheets that already closed are skipped; the
    // state's flags are left as they are.
    delete m_recovery;
    delete m_passage;
    delete m_acceptance;
    delete m_exporter;
    delete m_inspector;
    // Every later-sheet slot is deleted, whichever kind it held.
    for (QPointer<QDialog> &sheet : m_laterSheets)
        delete sheet;
}

void ConversationSheets::connectTo(const ConversationSources &sources)
{
    // Only a change to the sheets source opens sheets; changes to the transcript or job alone do
    // not redraw this part.
    sources.redrawOn(this, {ConversationSource::sheets}, [this] { redraw(); });
}

void ConversationSheets::closeLaterSheet(Sheet sheet)
{
    ConversationScreenState &s = m_screen.state();
    // Each kind maps to the setter of its own flag; resource is an optional, so it is cleared to
    // nullopt rather than false. Keep these cases in step with the presentLaterSheet calls in
    // redraw.
    switch (sheet) {
    case Sheet::gitHub:
        s.setShowsGitHub(false);
        break;
    case Sheet::handoff:
        s.setShowsHandoff(false);
        break;
    case Sheet::handoffExport:
        s.setShowsHandoffExport(false);
        break;
    case Sheet::readingDemo:
        s.setReadingDemo(false);
        break;
    case Sheet::resource:
        s.setResource(std::nullopt);
        break;
    }
}

void ConversationSheets::presentLaterSheet(Sheet sheet, bool wanted)
{
    // The slot is indexed by the enum value; the array has five slots, one for each case in
    // closeLaterSheet.
    QPointer<QDialog> &open = m_laterSheets[int(sheet)];
    forgetClosedSheet(open);
    // A cleared flag or a sheet that is already open returns here, so clearing the flag while the
    // sheet is showing leaves it open.
    if (!wanted || open)
        return;
    // A kind the screen was given no factory for yields an empty factory; it is treated like a
    // factory that returns null.
    const ConversationView::SheetFactory factory = m_sheets.value(sheet);
    QDialog *dialog = factory ? factory(m_screen) : nullptr;
    if (!dialog) {
        // Nothing can show it yet: the flag does not stay set.
        closeLaterSheet(sheet);
        return;
    }
    // Stored before opening, so a redraw that runs while the sheet is up finds it and builds no
    // second one.
    open = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ConversationSheets> self(this);
    // finished fires on accept, reject or close alike; the flag is cleared, and the next call
    // finds the dialog hidden and forgets it.
    connect(dialog, &QDialog::finished, this, [self, sheet] {
        if (self)
            self->closeLaterSheet(sheet);
    });
    // open() shows the dialog and returns at once, so redraw goes on to the other sheets.
    dialog->open();
}

void ConversationSheets::redraw()
{
    // A hidden screen opens nothing, but the flags stay set and take effect on a redraw once the
    // screen is visible.
    if (!m_screen.isVisible())
        return;
    ConversationScreenState &s = m_screen.state();
    QPointer<ConversationSheets> self(this);
    // Closed built-in sheets are forgotten first, so their flags, if set again, open new ones
    // below.
    for (QPointer<QDialog> *sheet : {&m_recovery, &m_passage, &m_acceptance, &m_inspector})
        forgetClosedSheet(*sheet);
    // Only a change is forwarded; a change to nullopt updates the copy without telling the library
    // view.
    if (s.libraryChoice() != m_libraryChoice) {
        m_libraryChoice = s.libraryChoice();
        if (m_libraryChoice)
            m_library.choose(m_libraryChoice);
    }
    presentLaterSheet(Sheet::gitHub, s.showsGitHub());
    presentLaterSheet(Sheet::handoff, s.showsHandoff());
    presentLaterSheet(Sheet::handoffExport, s.showsHandoffExport());
    presentLaterSheet(Sheet::readingDemo, s.readingDemo());
    presentLaterSheet(Sheet::resource, s.resource().has_value());
    // The run details sheet holds a RunInspector given the state as it is at opening; later
    // updates reach it through inspector().
    if (s.localInspector() && !m_inspector) {
        m_inspector = new QDialog(&m_screen);
        m_inspector->setObjectName(QStringLiteral("localInspectorSheet"));
        m_inspector->setAccessibleName(L("运行详情"));
        m_inspector->setWindowTitle(L("运行详情"));
        m_inspector->setWindowModality(Qt::WindowModal);
        m_inspector->setAttribute(Qt::WA_DeleteOnClose);
        m_inspector->resize(420, 640);
        auto *layout = new QVBoxLayout(m_inspector);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<QDialog> sheet = m_inspector;
        auto *inspector = new RunInspector(
            m_screen.memories().inspections, s.session(), s.host(), s.client().relay(), s.transcript(), s.editor(),
            s.latestJob(), m_tail.progress(),
            [self, sheet](const QString &text) {
                if (!self)
                    return;
                // Quoting accepts the sheet, and its finished handler below then clears the
                // localInspector flag.
                self->m_screen.quote(text);
                if (sheet)
                    sheet->accept();
            },
            m_inspector);
        // A row's preview opens over the screen once the inspector is gone.
        connect(inspector, &RunInspector::previewRequested, this,
                [self, sheet](const ReadingResource &target) {
                    if (!self)
                        return;
                    if (sheet)
                        sheet->accept();
                    self->m_screen.state().setResource(target);
                });
        layout->addWidget(inspector, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_inspector);
        buttons->setContentsMargins(12, 0, 12, 12);
        buttons->button(QDialogButtonBox::Close)->setText(L("完成"));
        buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("localInspectorDone"));
        // Done is the Close role, which emits rejected, so the sheet ends with reject; the
        // finished handler clears the flag either way.
        connect(buttons, &QDialogButtonBox::rejected, m_inspector, &QDialog::reject);
        layout->addWidget(buttons);
        connect(m_inspector, &QDialog::finished, this, [self] {
            if (self)
                self->m_screen.state().setLocalInspector(false);
        });
        m_inspector->open();
    }
    if (s.showsRecovery() && !m_recovery) {
        m_recovery = new RecoveryCenter(m_sessions, m_screen.operations().recovery, s.host(), &m_screen);
        m_recovery->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_recovery, &QDialog::finished, this, [self] {
            if (self)
                self->m_screen.state().setShowsRecovery(false);
        });
        m_recovery->open();
    }
    // The passage is copied in at opening; a change to s.passage() while this sheet is open does
    // not reach it.
    if (s.passage() && !m_passage) {
        m_passage = new ExpandedReadingView(ExpandedPassage(*s.passage()), m_screen.actions().readerActions(),
                                            &m_screen);
        m_passage->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_passage, &QDialog::finished, this, [self] {
            if (self)
                self->m_screen.state().setPassage(std::nullopt);
        });
        m_passage->open();
    }
    if (s.showsAcceptance() && !m_acceptance) {
        m_acceptance = new QDialog(&m_screen);
        m_acceptance->setObjectName(QStringLiteral("acceptanceSheet"));
        m_acceptance->setWindowModality(Qt::WindowModal);
        m_acceptance->setAttribute(Qt::WA_DeleteOnClose);
        m_acceptance->resize(560, 620);
        auto *layout = new QVBoxLayout(m_acceptance);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new AcceptanceCardView(
            s.host(), s.client().relay(), s.session(), s.acceptanceJobID(),
            [self](const QString &path) {
                // The file preview opens once the sheet is gone.
                if (!self)
                    return;
                // The sheet is closed before the resource is set, so its finished handler clears
                // the acceptance flag and the preview opens over the screen.
                if (self->m_acceptance)
                    self->m_acceptance->close();
                self->m_screen.state().setResource(ReadingResource::filePath(path, std::nullopt));
            },
            m_acceptance);
        layout->addWidget(card);
        connect(m_acceptance, &QDialog::finished, this, [self] {
            if (self)
                self->m_screen.state().setShowsAcceptance(false);
        });
        // The card reads the evidence itself when it first shows.
        m_acceptance->open();
    }
    // Saving starts from the suggested name table.csv. QSaveFile writes to a temporary file and
    // replaces the target only on commit.
    if (s.exporting() && !m_exporter) {
        auto *exporter = new QFileDialog(&m_screen, QString(), QStringLiteral("table.csv"),
                                         QStringLiteral("CSV (*.csv)"));
        m_exporter = exporter;
        exporter->setObjectName(QStringLiteral("tableExport"));
        exporter->setAcceptMode(QFileDialog::AcceptSave);
        exporter->setAttribute(Qt::WA_DeleteOnClose);
        connect(exporter, &QFileDialog::fileSelected, this, [self](const QString &path) {
            if (!self)
                return;
            ConversationScreenState &state = self->m_screen.state();
            QSaveFile file(path);
            // A failed open skips the write and the commit; write returns -1 on error, so an empty
            // export text still counts as written.
            const bool written = file.open(QIODevice::WriteOnly) &&
                                 file.write(state.exportText().toUtf8()) >= 0 && file.commit();
            if (written) {
                if (state.exportFeedback)
                    state.exportFeedback->finish(HapticKind::success);
            } else {
                // On failure the file's error text becomes the composer's action error, and the
                // pending feedback fails with a HostError built from it.
                const QString error = file.errorString();
                state.composerStore().setActionError(error);
                if (state.exportFeedback)
                    state.exportFeedback->fail(std::make_exception_ptr(HostError(error)));
            }
            // The feedback is dropped after either outcome, so it is reported only once.
            state.exportFeedback.reset();
        });
        // The exporting flag clears whether a file was saved or the dialog was cancelled.
        connect(m_exporter, &QDialog::finished, this, [self] {
            if (self)
                self->m_screen.state().setExporting(false);
        });
        m_exporter->open();
    }
}
