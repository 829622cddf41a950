#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace composedetail {
// The result of work done off the main thread: its value, or what it threw
// (QtConcurrent would only carry exceptions of its own kind).
template <class T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template <class F> auto offThread(F work) -> QFuture<Outcome<std::invoke_result_t<F>>>
{
    using Value = std::invoke_result_t<F>;
    return QtConcurrent::run([work = std::move(work)]() {
        Outcome<Value> outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}
} // namespace composedetail
