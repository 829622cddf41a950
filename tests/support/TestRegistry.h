#pragma once

// The tests of one folder share one executable: compiling and linking two
// hundred small programs costs more than running them. Each test class still
// runs in a process of its own, started by name (see TestMain.cpp), so a test
// sees exactly the process it would have as a program of its own.
//
// QTest's main macros all expand QTEST_MAIN_WRAPPER; redefined here, after
// <QTest>, each of them registers its class instead of defining main().

#include <QTest>

#include <string_view>

namespace testregistry {

using Runner = int (*)(int argc, char **argv);

// Registers the runner of one test class under its class name without the
// namespace (the name ctest passes, the file's stem); returns true so that a
// namespace-scope constant can hold the result.
bool add(const char *className, Runner runner);

// Whether a test class is named as its file: testfoo::TestFoo in TestFoo.cpp.
constexpr bool namedAfterFile(std::string_view className, std::string_view file)
{
    const std::string_view::size_type slash = file.rfind('/');
    std::string_view stem = file.substr(slash == std::string_view::npos ? 0 : slash + 1);
    stem = stem.substr(0, stem.find('.'));
    if (className.size() != 2 * stem.size() + 2 || className.substr(stem.size(), 2) != "::" ||
        className.substr(stem.size() + 2) != stem)
        return false;
    for (std::string_view::size_type i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        if (className[i] != (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c))
            return false;
    }
    return true;
}

} // namespace testregistry

// A test file keeps its class and helpers in a namespace named after the
// file, since several test files are compiled as one (cmake/VrTargets.cmake,
// vr_test_batches), so its macro names the class qualified
// (QTEST_MAIN(testfoo::TestFoo)), which is checked here; the runner is a
// lambda under a name the translation unit's counter makes unique.
#define VR_TEST_JOIN_(a, b) a##b
#define VR_TEST_JOIN(a, b) VR_TEST_JOIN_(a, b)

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                                  \
    static_assert(testregistry::namedAfterFile(#TestObject, __FILE__),                                       \
                  "a test file keeps its class and helpers in a namespace named after the file: "            \
                  "QTEST_MAIN(testfoo::TestFoo) in TestFoo.cpp");                                            \
    [[maybe_unused]] static const bool VR_TEST_JOIN(registeredTestClass_, __COUNTER__) =                     \
        testregistry::add(#TestObject, [](int argc, char **argv) -> int {                                    \
            QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                               \
            __VA_ARGS__                                                                                      \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            return QTest::qExec(&tc, argc, argv);                                                            \
        });
