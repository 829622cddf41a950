#pragma once

// The tests of one folder share one executable: compiling and linking two
// hundred small programs costs more than running them. Each test class still
// runs in a process of its own, started by name (see TestMain.cpp), so a test
// sees exactly the process it would have as a program of its own.
//
// QTest's main macros all expand QTEST_MAIN_WRAPPER; redefined here, after
// <QTest>, each of them registers its class instead of defining main().

#include <QTest>

namespace testregistry {

using Runner = int (*)(int argc, char **argv);

// Registers the runner of one test class under its class name; returns true so
// that a namespace-scope constant can hold the result.
bool add(const char *className, Runner runner);

} // namespace testregistry

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                            \
    static int runTestClass_##TestObject(int argc, char **argv)                                        \
    {                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                             \
        __VA_ARGS__                                                                                    \
        TestObject tc;                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                          \
    }                                                                                                  \
    [[maybe_unused]] static const bool registeredTestClass_##TestObject =                              \
        testregistry::add(#TestObject, &runTestClass_##TestObject);
