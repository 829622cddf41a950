#pragma once

#include "conversation/ConversationSources.h"

#include <QPointer>

class QMessageBox;
class ConversationView;

// The warnings the screen asks the user to confirm, one at a time and
// window-modal: stopping the running round to send, sending to a desktop
// conversation that may hold the message, continuing an archived desktop
// conversation. Each opens from its flag in the state and clears it as it
// closes; the next one opens then.
class ConversationAlerts final : public ConversationPart
{
    Q_OBJECT
public:
    explicit ConversationAlerts(ConversationView &screen);

    // Closes the open alert without an answer (the screen goes).
    void close();

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    ConversationView &m_screen;
    QPointer<QMessageBox> m_alert;
};
