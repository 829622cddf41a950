#pragma once

#include <QByteArray>
#include <QTest>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <optional>
#include <typeinfo>

// Expects `expression` to throw E and keeps the caught error in `name` (a
// const std::optional<E>) for the checks that follow. When nothing or
// something else is thrown, the test fails with a message naming E and what
// came instead, and returns; so only use it where a bare `return;` leaves the
// test function. Where only the type matters, QVERIFY_THROWS_EXCEPTION says it
// in one line.
//
//     EXPECT_THROW(HostError, error, await(client.request({"jobs"})));
//     QCOMPARE(error->statusCode(), 404);
#define EXPECT_THROW(E, name, ...)                                                                           \
    const std::optional<E> name = expectthrow::caught<E>([&] { __VA_ARGS__; }, #E, __FILE__, __LINE__);      \
    if (!name)                                                                                               \
    return

namespace expectthrow {

// Throws what `error` holds; nothing for an empty one. For failures a test
// collected earlier: EXPECT_THROW(RelayError, e, expectthrow::rethrow(out.error)).
inline void rethrow(const std::exception_ptr &error)
{
    if (error)
        std::rethrow_exception(error);
}

inline QByteArray typeName(const std::type_info &type)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QByteArray name = status == 0 && readable ? QByteArray(readable) : QByteArray(type.name());
    std::free(readable);
    return name;
}

// Runs `body` and returns the E it throws; otherwise records the failure at
// `file`:`line` and returns nothing.
template <class E, class F>
std::optional<E> caught(F &&body, const char *expected, const char *file, int line)
{
    QByteArray instead;
    try {
        body();
        instead = "nothing was thrown";
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        instead = typeName(typeid(other)) + " was thrown: " + other.what();
    } catch (...) {
        instead = "something that is not a std::exception was thrown";
    }
    QTest::qFail(QByteArray("Expected " + QByteArray(expected) + " to be thrown, but " + instead).constData(),
                 file, line);
    return std::nullopt;
}

} // namespace expectthrow
