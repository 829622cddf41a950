#pragma once

#include <QEventLoop>
#include <QtGlobal>
#include <QTimer>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// Runs a task to its end in a nested event loop and returns its result or
// rethrows its error. (QCoro's own waitFor never returns when the task
// throws.) A task still running after `timeoutMs` ends the test process: the
// task still uses what the test would free next, so no test can go on.
namespace testawait {
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, bool &done, std::optional<T> &result, std::exception_ptr &error,
                    QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, bool &done, std::exception_ptr &error, QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void runLoop(QEventLoop &loop, const bool &done, int timeoutMs)
{
    if (done)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
}
} // namespace testawait

template <class T>
T await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto driver = testawait::drive(std::move(task), done, result, error, loop);
    testawait::runLoop(loop, done, timeoutMs);
    if (!done)
        qFatal("a task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto driver = testawait::driveVoid(std::move(task), done, error, loop);
    testawait::runLoop(loop, done, timeoutMs);
    if (!done)
        qFatal("a task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
}
