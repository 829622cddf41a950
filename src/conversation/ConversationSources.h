#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

class ComposerMemory;
class FocusState;
class ConversationScreenState;
class ConversationSync;
class ConversationWorkspace;

// The state a part of the conversation screen shows.
enum class ConversationSource : quint32
{
    inputs,        // the conversation, host and owner's callbacks
    scene,         // whether the window is in front
    transcript,    // transcript, rounds, plan
    job,           // the latest job and the dismissed one
    editor,        // the editor holding the conversation
    queue,         // the host's queue
    queueTray,     // the tray's folding, paging and its requests in flight
    operations,    // a send or a stop in progress
    acknowledging, // an uncertain round being acknowledged
    sheets,        // sheets, alerts and the export
    handingOff,    // a seamless handoff settling
    reading,       // focus round and folded rounds
    connection,    // progress clocks, confirmation, lost job
    disconnected,  // the desktop editor unreachable
    syncMessage,   // the sync's line of feedback
    actionError,   // the last action's error
    draft,         // the composer's text and attachments
    streamedText,  // the reply as it streams in
    streamHealth,  // how the stream is doing
    pending,       // this conversation's prompts on their way
    model,         // the chosen model (the agent's name)
    permissions,   // the permission modes
    focus,         // the focus list (the menu's marks)
    info,          // the host's information
    focusMode,     // the reading focus preference
    readingSize    // the reading scale and text size
};

// Where each state of the conversation screen tells that it changed. A part
// subscribes to the state it shows and to nothing else: a change redraws the
// parts that show it and leaves the others, and whatever the user holds in
// them, alone.
class ConversationSources
{
public:
    // While `*held` is true, a change redraws nothing (whoever holds the
    // redraws redraws every part once it lets go); `held` outlives the
    // receivers.
    ConversationSources(ConversationScreenState &state, ConversationSync &sync, const ComposerMemory &memory,
                        const FocusState &focus, const ConversationWorkspace &workspace,
                        const bool *held = nullptr);

    // Calls `redraw` while `receiver` lives whenever one of `sources` changes.
    void redrawOn(QObject *receiver, std::initializer_list<ConversationSource> sources,
                  const std::function<void()> &redraw) const;

private:
    void redrawOn(QObject *receiver, ConversationSource source, const std::function<void()> &redraw) const;

    ConversationScreenState &m_state;
    ConversationSync &m_sync;
    const ComposerMemory &m_memory;
    const FocusState &m_focus;
    const ConversationWorkspace &m_workspace;
    const bool *m_held;
};

// A part of the conversation screen: it draws one thing from the state that
// thing shows, and redraws when that state changes.
class ConversationPart : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Subscribes the part to what it shows.
    virtual void connectTo(const ConversationSources &sources) = 0;
    // Draws the part from the state as it is now.
    virtual void redraw() = 0;
};
