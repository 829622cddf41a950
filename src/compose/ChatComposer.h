#pragma once

#include "compose/core/ChatComposerRules.h"
#include "compose/ModelControls.h"
#include "compose/core/ModelControlsRules.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <functional>
#include <optional>

class AttachmentPicker;
class ComposerBlockNotice;
class DraftState;
class ErrorLine;
class PasteDraft;
class QHBoxLayout;
class QVBoxLayout;
class QueueTray;

namespace composerdetail {
class SendButton;
class SmallStopButton;
} // namespace composerdetail

// The message input bar at the foot of a conversation: the draft box, the
// attachments, the model controls and one round main button that sends,
// queues, interjects or stops, with a small stop button beside it while a
// round runs and something can be sent. Above it: the error line, the block
// notice and the queue tray. It owns no conversation state: the owner's
// draft, its inputs and its closures decide everything.
class ChatComposer final : public KitWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        chatcomposer::Inputs
            state; // canSend, busy, running, stopping, steerable, waits (picking is the draft's)
        QString placeholder;
        std::optional<ComposerBlock> blocked;
        // Host, account, session and editor flags of the model controls;
        // none leaves the bottom row's controls slot to the owner.
        std::optional<ModelControlsInputs> controls;
    };
    struct Closures
    {
        std::function<void()> submit;
        std::function<void()> stop;
        std::function<void()> queue;
        std::function<void()> interject;
        std::function<void()> onAccounts; // none: the block notice offers no way to the accounts
        std::function<void()> onFocus;
        std::function<void(bool)> expansionChanged;
    };

    // `controls` builds the model controls that the inputs ask for; without
    // it the composer builds none.
    ChatComposer(DraftState &draft, Inputs inputs, Closures closures,
                 std::optional<ModelControlsSource> controls = std::nullopt,
                 const QString &identifier = QStringLiteral("messageDraft"), QWidget *parent = nullptr);
    ~ChatComposer() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    // The tray shown above the input card; the composer takes ownership.
    void setTray(QueueTray *tray);
    QueueTray *tray() const { return m_tray; }

    // The place in the bottom row that the model and permission controls
    // fill; the owner puts them there (they belong to the conversation's
    // host, account and session, which the composer only hands on).
    QHBoxLayout *modelControlsSlot() const { return m_modelSlot; }

    bool typing() const { return m_typing; }
    PasteDraft *draftBox() const { return m_box; }

    // The actions as keys, clicks and menus run them.
    void runAction(chatcomposer::Action action);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    chatcomposer::Inputs current() const;
    void apply();
    void placePicker();
    void errorChanged();
    void setTyping(bool typing);
    void showMenu(const QPoint &at);

    QPointer<DraftState> m_draft;
    std::optional<ModelControlsSource> m_controlsSource;
    QPointer<QWidget> m_controls;
    std::optional<ModelControlsInputs> m_controlsInputs;
    Inputs m_inputs;
    Closures m_closures;
    bool m_typing = false;
    bool m_shown = false;
    quint64 m_errorGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QWidget *m_errorHolder;
    ErrorLine *m_error;
    QWidget *m_blockHolder;
    ComposerBlockNotice *m_block = nullptr;
    QVBoxLayout *m_trayHolder;
    QueueTray *m_tray = nullptr;
    QWidget *m_card;
    PasteDraft *m_box;
    QHBoxLayout *m_pickerRow;
    QHBoxLayout *m_bottom;
    AttachmentPicker *m_picker;
    QHBoxLayout *m_modelSlot;
    composerdetail::SmallStopButton *m_smallStop;
    composerdetail::SendButton *m_send;
    class QShortcut *m_shortcut;
};
