#pragma once

#include "compose/ChatComposer.h"
#include "compose/core/DraftState.h"
#include "handoff/HandoffProgressCard.h"
#include "model/SavedHost.h"
#include "model/Transcript.h"

#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QueueTray;
class ConversationComposerStore;
class HandoffChainBarMemory;

// The bottom bar of an open conversation, in the reading column on the
// page colour: the handoff card and the handoff chain bar when the screen gives
// them, the quoted passage with its remove button, and the chat composer.
// The composer edits the conversation's draft through one DraftState that
// mirrors the conversation's ConversationComposerStore both ways (text,
// attachments, the picker flag, the error line), and the store takes a new
// request identifier whenever what would be sent changes.
//
// How the thread screen uses it: build it once per open conversation with
// the store, set the inputs whenever they change (`setInputs`, also to ask
// `canSendNow` again), listen to the signals for the user's actions, and
// give it the queue tray and the handoff card as they come and go.
//
// The handoff chain bar is the bar's own: it shows while the inputs carry a
// handoff chain in chain mode or with more than one segment that the chain
// memory does not list as closed, offers the workspace's handoff targets
// without the conversation's own account, and fades out when the user or
// its timer closes it (the memory keeps it closed for that chain and
// segment).
class ConversationComposerBar final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationComposerBar)
public:
    struct Inputs
    {
        SavedHost host;
        QString account;            // the conversation's account
        QString session;            // the conversation's id
        bool editor = false;        // an editor manages the conversation
        bool desktopEditor = false; // that editor is the desktop app
        std::optional<QString> editorModel;
        QString engine;
        // Not read when the bar lays out; a change still renders it again.
        bool archived = false;
        bool desktopConversation = false;
        bool liveDesktop = false;
        bool busy = false;
        bool running = false;
        bool stopping = false;
        bool steerable = false;
        bool waits = false;
        QString placeholder;
        std::optional<ComposerBlock> blocked;
        // Whether the block notice offers the way to the account settings
        // (`accountsRequested`).
        bool offersAccounts = false;
        // The conversation's handoff chain, when its transcript has one.
        std::optional<Transcript::HandoffChain> handoffChain;
        // A one-step handoff from this conversation while it runs, and the
        // name the card gives the conversation being handed over.
        struct HandingOff
        {
            QString target;
            HandoffPhase phase = HandoffPhase::exporting;
            QDateTime startedAt;
            bool longConversation = false;
            bool operator==(const HandingOff &) const = default;
        };
        std::optional<HandingOff> handingOff;
        QString handoffSource;
        bool operator==(const Inputs &) const = default;
    };

    // What the bar reads of the workspace: what the composer builds its
    // model controls on (none: no controls), and the accounts of the current
    // host that the chain bar may hand the conversation to (none: no
    // targets).
    struct Operations
    {
        std::optional<ModelControlsSource> controls;
        std::function<QList<Account>()> accounts;
    };

    // `canSendNow` is asked at each render for whether a send is possible;
    // `chainMemory` remembers the closed chain bars (the application keeps
    // one for every conversation screen).
    ConversationComposerBar(ConversationComposerStore &store, HandoffChainBarMemory &chainMemory, Inputs inputs,
                      std::function<bool()> canSendNow, Operations operations = {}, QWidget *parent = nullptr);
    ~ConversationComposerBar() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    // The queue tray in the composer; the composer owns it.
    void setTray(QueueTray *tray);
    // The card of a handoff to another account under way, above everything
    // else; the bar owns it. Null removes it. The bar shows its own card
    // while the inputs carry `handingOff`.
    void setHandoffCard(QWidget *card);
    QWidget *handoffCard() const { return m_handoffCard; }
    // The handoff chain bar while it shows, else null.
    QWidget *chainBar() const { return m_chainBar; }
    // Remembers closed chain bars in another memory from now on.
    void setChainMemory(HandoffChainBarMemory *memory);

    ChatComposer *composer() const { return m_composer; }
    DraftState &draft() { return m_draft; }

signals:
    void submitRequested();
    void queueRequested();
    void interjectRequested();
    void stopRequested();
    void accountsRequested();
    void composerFocused();
    // From the chain bar's menu: hand the conversation to this account in
    // one step, or open the full handoff choices.
    void seamlessHandoffRequested(const QString &accountId);
    void handoffRequested();

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChatComposer::Inputs composerInputs() const;
    void storeToDraft();
    void showQuote();
    void showChainBar();
    void showHandoffCard();
    // The handoff chain bar goes below the handoff card.
    void setChainBar(QWidget *chainBar);
    void closeChain(const Transcript::HandoffChain &chain);
    void replace(QPointer<QWidget> &slot, QWidget *widget, int position);

    ConversationComposerStore &m_store;
    Inputs m_inputs;
    std::function<bool()> m_canSendNow;
    std::function<QList<Account>()> m_accounts;
    HandoffChainBarMemory *m_chainMemory;
    DraftState m_draft;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_handoffCard;
    QPointer<HandoffProgressCard> m_handoff; // inside m_handoffCard while the bar shows a handoff
    QPointer<QWidget> m_chainBar;
    QWidget *m_quote;
    QLabel *m_quoteIcon;
    QLabel *m_quoteText;
    QToolButton *m_quoteRemove;
    ChatComposer *m_composer;
};
