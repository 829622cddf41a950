#pragma once

#include "conversation/ConversationSources.h"
#include "conversation/ConversationView.h"
#include "library/core/LibraryChoice.h"

#include <QPointer>
#include <optional>

class ConversationTail;
class LibraryConfirmationView;
class QDialog;
class RunInspector;
class SessionLists;

// The sheets that open over the conversation from the state's flags: the
// rename of the library confirmation, the run details, the recovery centre,
// an expanded passage, the acceptance card, the table export and the sheets
// of later features the screen was given. Each clears its flag as it
// closes; a flag set again opens a new one.
class ConversationSheets final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationSheets(ConversationView &screen, const SessionLists &sessions, const ConversationView::Sheets &sheets,
                       LibraryConfirmationView &library, const ConversationTail &tail);

    // The inspector of the open run details sheet, if any.
    RunInspector *inspector() const;
    // Closes every sheet without an answer (the screen goes).
    void close();

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    using Sheet = ConversationView::Sheet;
    void presentLaterSheet(Sheet sheet, bool wanted);
    void closeLaterSheet(Sheet sheet);

    ConversationView &m_screen;
    const SessionLists &m_sessions;
    const ConversationView::Sheets &m_sheets;
    LibraryConfirmationView &m_library;
    const ConversationTail &m_tail;
    QPointer<QDialog> m_recovery;
    QPointer<QDialog> m_passage;
    QPointer<QDialog> m_acceptance;
    QPointer<QDialog> m_exporter;
    QPointer<QDialog> m_inspector;
    QPointer<QDialog> m_laterSheets[5];
    std::optional<LibraryChoice> m_libraryChoice;
};
