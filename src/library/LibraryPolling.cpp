/*
 * Runs a sync loop for the library screen while its polling key matches the key of a screen that
 * is in front, at its root and without a sheet. A generation counter retires the loops of earlier
 * keys.
 */
#include "library/LibraryPolling.h"

#include "library/core/LibraryViewRules.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QPointer>

LibraryPolling::LibraryPolling(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(&workspace)
{}

LibraryPolling::~LibraryPolling()
{
    ++m_generation;
}

void LibraryPolling::follow(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // Every key change starts a new generation, so a loop of the old key stops at its next check,
    // even when the new key polls too.
    const int generation = ++m_generation;
    if (key == libraryscreen::pollingKey(true, true, true))
        run(QPointer<LibraryPolling>(this), generation);
}

QCoro::Task<> LibraryPolling::run(QPointer<LibraryPolling> polling, int generation)
{
    while (polling && polling->m_generation == generation) {
        ++polling->m_polls;
        if (const QPointer<Workspace> workspace = polling->m_workspace)
            co_await workspace->sync(false);
        // This is checked again after the sync, since the object may have been deleted or the key
        // changed while the sync ran; `polled` is then not emitted.
        if (!polling || polling->m_generation != generation)
            co_return;
        emit polling->polled();
        co_await Clock::shared().sleep(4);
    }
}
