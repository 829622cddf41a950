#pragma once

#include "approvals/RecoveryCenter.h"
#include "compose/ModelControls.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationScreenState.h"
#include "conversation/core/ConversationSync.h"
#include "library/LibraryConfirmationView.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class ComposerMemory;
class ConversationAlerts;
class ConversationMemories;
class ConversationCards;
class ConversationComposer;
class ConversationFollowing;
class ConversationHeader;
class ConversationPart;
class ConversationQueueTray;
class ConversationReadingPosition;
class ConversationReport;
class ConversationSheets;
class ConversationTail;
class ConversationTimeline;
class FocusState;
class LibraryConfirmationView;
class QDialog;
class QMenu;
class SessionLists;
class ConversationCardsView;
class TimelineDocuments;
class WindowPresence;

// The screen of one conversation: the reading toolbar with the options
// button, the loading face or the conversation (timeline, tail cards, the
// follow-bottom button) and the bottom bar with the composer or a notice. It
// owns the conversation's state (ConversationScreenState) and puts the screen
// together from its parts (the Conversation* classes of this folder): it
// builds them, lays them out and wires each to the state it shows, which
// redraws it when that changes, and only then. The sync, the job watch and
// the actions act on that state. Sheets and alerts open from the state's
// flags.
class ConversationView final : public KitWidget
{
    Q_OBJECT
public:
    // The sheets whose views come with later features: the screen sets their
    // flags; the view given for one opens when its flag is set. The menu
    // items that open a sheet without a view are shown disabled.
    enum class Sheet
    {
        gitHub,        // showsGitHub
        handoff,       // showsHandoff (with handoffUpToTurnId)
        handoffExport, // showsHandoffExport (with handoffUpToTurnId)
        readingDemo,   // readingDemo: the reading demo lives with the web reader
        resource       // resource: the preview of a linked or produced file or page
    };
    using SheetFactory = std::function<QDialog *(ConversationView &screen)>;
    using Sheets = QHash<Sheet, SheetFactory>;
    bool sheetProvided(Sheet sheet) const { return bool(m_sheets.value(sheet)); }

    // What the screen asks for beyond its workspace (the environment's), the
    // session lists, the focus inbox and the composer memory it is given.
    struct Operations
    {
        // The library and the focus inbox its actions go to.
        ConversationActionContext actions;
        std::optional<ModelControlsSource> controls;
        RecoveryCenter::Operations recovery;
    };

    // `memories` is what the conversation screens keep beyond any one of
    // them (the application's, which outlives the screen); what it reads of
    // its workspace is the environment's.
    ConversationView(const SessionLists &sessions, const FocusState &focus, const ComposerMemory &memory,
                     ConversationMemories &memories, Operations operations, ConversationScreenInputs inputs,
                     Sheets sheets, ConversationSyncEnvironment environment = {}, QWidget *parent = nullptr);
    ~ConversationView() override;

    ConversationSync &sync() const { return *m_sync; }
    // What the screen was given to read and ask for; the sheets it opens
    // read the same.
    const Operations &operations() const { return m_operations; }
    // What the screens keep beyond this one: the composer's model lists, the
    // closed chain bars, the inspector's summaries, the photos.
    ConversationMemories &memories() const { return m_memories; }
    ConversationActions &actions() const { return *m_actions; }
    // Sending from the composer, stopping a round and retrying the last
    // message.
    ConversationSending &sending() const { return *m_sending; }
    ConversationCardsView *cards() const;
    ConversationScreenState &state() const { return m_sync->state(); }

    // A passage quoted from outside (the run inspector, the archive): it goes
    // into the composer's quote, every time, even with the same text.
    void quote(const QString &text);

    // The options menu behind the toolbar's options button.
    QMenu *optionsMenu() const;
    LibraryConfirmationView *libraryConfirmation() const { return m_library; }

    // What the screen decided on its last redraw (tests and the owner).
    bool showsLoading() const;
    QString windowTitle() const;
    // The name the agent of this conversation goes by on the screen.
    QString agentName() const;

signals:
    void windowTitleChanged(const QString &title);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void connectState();
    // Draws every part from the state as it is now, in the order of their
    // subscriptions.
    void redrawAll();
    void redrawTitle();
    void sceneChanged();
    // What changes from now until the next turn of the loop redraws
    // nothing; that turn redraws every part.
    void holdRedraws();

    const SessionLists &m_sessions;
    const FocusState &m_focus;
    const ComposerMemory &m_memory;
    ConversationMemories &m_memories;
    const Operations m_operations;
    const Sheets m_sheets;
    std::unique_ptr<ConversationSync> m_sync;
    std::unique_ptr<ConversationSending> m_sending;
    std::unique_ptr<ConversationActions> m_actions;
    std::unique_ptr<TimelineDocuments> m_documents;

    LibraryConfirmationView *m_library = nullptr;
    // Whether the window is in front of the user (the scene's activity).
    WindowPresence *m_presence = nullptr;
    // The parts' redraws wait (see holdRedraws); it outlives the parts.
    bool m_redrawsHeld = false;

    // The parts go before the state they show.
    std::unique_ptr<ConversationHeader> m_header;
    std::unique_ptr<ConversationTimeline> m_timeline;
    std::unique_ptr<ConversationTail> m_tail;
    std::unique_ptr<ConversationComposer> m_composer;
    std::unique_ptr<ConversationQueueTray> m_queueTray;
    std::unique_ptr<ConversationSheets> m_sheetsPart;
    std::unique_ptr<ConversationReport> m_report;
    std::unique_ptr<ConversationFollowing> m_following;
    std::unique_ptr<ConversationCards> m_cards;
    std::unique_ptr<ConversationReadingPosition> m_position;
    std::unique_ptr<ConversationAlerts> m_alerts;
    // The parts in the order they subscribe and redraw: a part that reads
    // what another computes comes after it (the run snapshot reads the
    // tail's progress).
    QList<ConversationPart *> m_parts;

    QString m_title;
    bool m_shown = false;
};
