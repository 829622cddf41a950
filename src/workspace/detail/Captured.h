#pragma once

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// Awaits a task and hands back its result or its error instead of throwing,
// for callers that must look at their own state before they deal with a
// failure.
template <class T> struct Captured
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<Captured<T>> captured(QCoro::Task<T> task)
{
    Captured<T> out;
    try {
        out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// The error of a task without a result (a task cannot yield an
// exception_ptr itself).
struct CapturedError
{
    std::exception_ptr error;
};

inline QCoro::Task<CapturedError> captured(QCoro::Task<> task)
{
    CapturedError out;
    try {
        co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}
