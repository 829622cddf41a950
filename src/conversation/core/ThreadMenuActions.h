#pragma once

#include "conversation/core/ThreadCardRules.h"
#include "model/Conversation.h"
#include "transcript/core/ReaderActions.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ThreadOperations;
class ThreadSync;
struct BatchSessionScope;

// What the options menu is built from and what its focus-inbox items do
// ("跟进", "标记完结", "重新激活"), and the scope batch management opens
// with. Main thread only; no widgets.
class ThreadMenuActions final : public QObject
{
    Q_DISABLE_COPY_MOVE(ThreadMenuActions)
public:
    // What the menu reads of the world around the screen; every field set.
    struct Context
    {
        std::function<bool()> supportsUnionFocus;
        std::function<QList<UnionFocusItem>()> focusItems;
        std::function<QCoro::Task<>(QString mark, bool on, Conversation session)> markFocus;
        std::function<QList<HandoffTarget>(const std::optional<QString> &excluding)> handoffTargets;
        std::function<BatchSessionScope(const QString &sessionID)> batchScope;
    };

    ThreadMenuActions(ThreadSync &sync, Context context, ThreadOperations &operations,
                      QObject *parent = nullptr);

    std::optional<UnionFocusItem> focusItem() const;
    bool canResolveHere() const;
    threadmenu::MenuInput menuInput() const;
    void setFocus(std::function<QCoro::Task<>()> operation);
    void toggleFocusFollowed();
    void setFocusResolved(bool resolved);
    BatchSessionScope manageScope() const;

private:
    QCoro::Task<> runFocus(std::function<QCoro::Task<>()> operation,
                           std::shared_ptr<HapticOperation> feedback);

    ThreadSync &m_sync;
    Context m_context;
    ThreadOperations &m_operations;
};
