#include "library/LibraryPolling.h"

#include "library/core/LibraryViewRules.h"
#include "platform/Clock.h"

#include <QPointer>

LibraryPolling::LibraryPolling(std::function<QCoro::Task<>()> sync, QObject *parent)
    : QObject(parent), m_sync(std::move(sync))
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
    const int generation = ++m_generation;
    if (key == libraryscreen::pollingKey(true, true, true))
        run(QPointer<LibraryPolling>(this), generation);
}

QCoro::Task<> LibraryPolling::run(QPointer<LibraryPolling> polling, int generation)
{
    while (polling && polling->m_generation == generation) {
        ++polling->m_polls;
        co_await polling->m_sync();
        if (!polling || polling->m_generation != generation)
            co_return;
        emit polling->polled();
        co_await Clock::shared().sleep(4);
    }
}
