#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ConversationScreenState;
struct Account;

// The operations the conversation's actions started from a button or a menu: each
// runs to its end on its own, and the screen (and tests) learn when one has
// ended. Main thread only.
class ConversationOperations final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationOperations)
public:
    explicit ConversationOperations(QObject *parent = nullptr) : QObject(parent) {}

    // Runs `task` to its end, swallowing what it throws (each operation
    // reports its own failures), and then says so.
    void track(QCoro::Task<> task);
    int running() const { return m_running; }

signals:
    void finished();

private:
    QCoro::Task<> tracked(QCoro::Task<> task);

    int m_running = 0;
};

namespace conversationactions {
// The haptic feedback of one operation, with a commit as it starts when
// `committing`.
std::shared_ptr<HapticOperation> feedback(bool committing);
// The failure (or none) the composer's action line shows.
void setActionError(ConversationScreenState &state, const std::optional<QString> &text);
// The engine the conversation runs on for `account`.
QString engine(const ConversationScreenState &state, const std::optional<Account> &account);
} // namespace conversationactions
