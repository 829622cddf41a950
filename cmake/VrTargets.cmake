# Helpers that give every target of ours the same warnings, headers and layout.

# GCC reports std::optional members as maybe-uninitialized at -O2 where they are not;
# it stays a warning, never an error.
set(VR_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-error=maybe-uninitialized)

# Precompiled headers. Reading Qt's headers is a good part of compiling each
# of our files, and the sanitized build compiles several hundred: each set
# below is compiled once and shared by every target of one kind. GCC takes a
# shared header only where it was compiled with the same flags and the same
# values of the Qt module macros it tests (QtTest's headers test QT_GUI_LIB,
# QT_WIDGETS_LIB and QT_NETWORK_LIB), and -Winvalid-pch makes a mismatch an
# error; so each set is compiled by a stand-in target of the same kind as its
# users (a library for libraries, an executable for tests) linking the same
# Qt modules. Only stable headers belong here: a change to one recompiles all.
set(VR_PCH_CORE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QJsonValue> <QList> <QMap> <QMutex> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList>
    <QTimer> <QUrl> <QUuid> <algorithm> <array> <cmath> <functional> <memory> <optional> <qcoro/qcorotask.h>)
# Only the targets that draw get the widget headers: a layer below the kit
# that used a widget without including it would otherwise go unnoticed.
set(VR_PCH_WIDGETS
    <QAbstractButton> <QApplication> <QColor> <QDialog> <QEvent> <QFont> <QHBoxLayout> <QIcon> <QKeyEvent> <QLabel>
    <QMenu> <QPainter> <QPainterPath> <QPixmap> <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)
set(VR_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest> "${PROJECT_SOURCE_DIR}/tests/support/Await.h"
    "${PROJECT_SOURCE_DIR}/tests/support/TestRegistry.h" "${PROJECT_SOURCE_DIR}/tests/support/TestMetaTypes.h")

# vr_qt_modules(<target> <out-var>): which of the Qt modules whose macros the
# shared headers test (Gui, Network, Widgets) <target> links, directly or
# through our libraries, as one word ("gui_network_widgets"; "none").
function(vr_qt_modules target out)
    set(pending ${target})
    set(seen "")
    set(found "")
    while(pending)
        list(POP_FRONT pending item)
        # A link-only item passes no macros; a conditional one names its target last ($<$<TARGET_EXISTS:x>:x>).
        if(item MATCHES "^\\$<LINK_ONLY:")
            continue()
        endif()
        if(item MATCHES "([A-Za-z0-9_]+(::[A-Za-z0-9_]+)?)>*$")
            set(item ${CMAKE_MATCH_1})
        endif()
        if(item IN_LIST seen OR NOT TARGET ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        foreach(module IN ITEMS Gui Network Widgets)
            if(item STREQUAL "Qt6::${module}")
                list(APPEND found ${module})
            endif()
        endforeach()
        get_target_property(imported ${item} IMPORTED)
        get_target_property(type ${item} TYPE)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${item} LINK_LIBRARIES)
            if(direct)
                list(APPEND pending ${direct})
            endif()
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND pending ${interface})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES found)
    list(SORT found)
    string(REPLACE ";" "_" word "${found}")
    string(TOLOWER "${word}" word)
    if(word STREQUAL "")
        set(word none)
    endif()
    set(${out} ${word} PARENT_SCOPE)
endfunction()

# vr_pch_donor(<name> LIBRARY|TEST <modules> <headers>...): the stand-in
# target that compiles one set of shared headers.
function(vr_pch_donor name kind modules)
    set(stub ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
    if(kind STREQUAL "TEST")
        file(CONFIGURE OUTPUT ${stub} CONTENT "int main()\n{\n    return 0;\n}\n")
        add_executable(${name} ${stub})
        target_link_libraries(${name} PRIVATE Qt6::Test vr_test_support)
    else()
        file(CONFIGURE OUTPUT ${stub} CONTENT "// Compiles the shared headers of our libraries.\n")
        add_library(${name} OBJECT ${stub})
        target_link_libraries(${name} PRIVATE Qt6::Core QCoro6::Core)
    endif()
    foreach(module IN ITEMS Gui Network Widgets)
        string(TOLOWER ${module} word)
        if(modules MATCHES "${word}")
            target_link_libraries(${name} PRIVATE Qt6::${module})
        endif()
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_compile_options(${name} PRIVATE ${VR_WARNINGS})
    target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# Our libraries' headers test no module macro: one set for the targets that
# draw, one for the rest.
vr_pch_donor(vr_pch_core LIBRARY none ${VR_PCH_CORE})
vr_pch_donor(vr_pch_widgets LIBRARY widgets ${VR_PCH_CORE} ${VR_PCH_WIDGETS})

# vr_precompiled_headers(<target> [TEST]): gives <target> the shared headers
# of its kind once the whole project is configured, when every target it links
# exists. A test's set also depends on the Qt modules it links, and is compiled
# by a stand-in made for the first test that needs it.
function(vr_precompiled_headers target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    # Tests wait for the end of their own folder: QtTest defines the folder's
    # build path as a macro, so their stand-in is made there.
    if(ARG_TEST)
        set(kind TEST)
        set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    else()
        set(kind LIBRARY)
        set(folder ${PROJECT_SOURCE_DIR})
    endif()
    string(MD5 key "${folder}")
    set_property(GLOBAL APPEND PROPERTY VR_PCH_PENDING_${key} ${target} ${kind})
    get_property(armed GLOBAL PROPERTY VR_PCH_ARMED_${key})
    if(NOT armed)
        set_property(GLOBAL PROPERTY VR_PCH_ARMED_${key} ON)
        # A deferred call reads its arguments when it runs: write the key into it now.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${folder}]] CALL vr_apply_precompiled_headers ${key})")
    endif()
endfunction()

function(vr_apply_precompiled_headers key)
    get_property(pending GLOBAL PROPERTY VR_PCH_PENDING_${key})
    while(pending)
        list(POP_FRONT pending target kind)
        vr_qt_modules(${target} modules)
        if(kind STREQUAL "LIBRARY")
            if(modules MATCHES "widgets")
                target_precompile_headers(${target} REUSE_FROM vr_pch_widgets)
            else()
                target_precompile_headers(${target} REUSE_FROM vr_pch_core)
            endif()
            continue()
        endif()
        set(donor vr_pch_test_${modules})
        if(NOT TARGET ${donor})
            set(headers ${VR_PCH_CORE})
            if(modules MATCHES "widgets")
                list(APPEND headers ${VR_PCH_WIDGETS})
            endif()
            vr_pch_donor(${donor} TEST ${modules} ${headers} ${VR_PCH_TEST})
        endif()
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endwhile()
endfunction()

# Unity builds. Most of compiling one of our files under the sanitizers is
# generating the same inline Qt and standard-library code that its neighbours
# generate too; compiled in batches, a library generates it once per batch,
# which halves its build. Off by default, where one edited file should
# recompile alone; the test command turns it on.
option(VR_UNITY_BUILD "Compile each library's files in batches" OFF)
set(VR_TEST_UNITY_BATCH 16 CACHE STRING "How many test files one batch compiles")
function(vr_unity_build target)
    if(VR_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A class of one file that holds a type of that file's anonymous
        # namespace is sound; in a batch the file is an included one, and GCC
        # would take the class for a header's.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# vr_add_layer(NAME <target> LINKS ...): a static (or, with VR_SHARED_LIBS, shared) library of every .cpp/.h in the
# calling folder and its detail/ folder (SOURCES adds more).
function(vr_add_layer)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
    file(GLOB folder_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.h)
    add_library(${ARG_NAME} ${VR_LIBRARY_TYPE} ${folder_sources} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${ARG_NAME} PRIVATE ${VR_WARNINGS})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINKS})
    vr_precompiled_headers(${ARG_NAME})
    vr_unity_build(${ARG_NAME})
endfunction()

# vr_test_executable(<name> <sources> <links>): a Qt Test executable with the
# tests' shared headers and the moc output its sources include.
function(vr_test_executable name sources links)
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${VR_WARNINGS})
    target_link_libraries(${name} PRIVATE Qt6::Test vr_test_support ${links})
    # A test's classes are in its own source, which includes their moc output
    # ("Test<Name>.moc"): moc runs on that file alone. The automatic step
    # would cost a CMake run and an empty file's compile for each of the two
    # hundred tests. Nor does moc follow the file's includes: the classes the
    # file declares are all it reads, and walking every header of the
    # project and of Qt for them took twenty times as long for the same output.
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
    foreach(source IN LISTS sources)
        get_filename_component(stem ${source} NAME_WE)
        add_custom_command(OUTPUT ${moc_dir}/${stem}.moc
            COMMAND Qt6::moc ${source} -o ${moc_dir}/${stem}.moc
            DEPENDS ${source} Qt6::moc
            COMMENT "Running moc on ${stem}.cpp" VERBATIM)
        set_source_files_properties(${moc_dir}/${stem}.moc PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(${name} PRIVATE ${moc_dir}/${stem}.moc)
    endforeach()
    target_include_directories(${name} PRIVATE ${moc_dir})
    vr_precompiled_headers(${name} TEST)
endfunction()

# vr_add_test(<name> COMMAND ...): registers one test with CTest, with the
# environment every test gets.
function(vr_add_test name)
    add_test(NAME ${name} ${ARGN})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VR_HOST_EXECUTABLE=$<TARGET_FILE:virurevor-host>;VR_RELAY_EXECUTABLE=$<TARGET_FILE:virurevor-relay>;VR_APP_EXECUTABLE=$<TARGET_FILE:virurevor>;VR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vr_test(NAME <name> SOURCES ... LINKS ...): one Qt Test executable of its own,
# for a test that writes its own main() (one that starts itself as a child).
function(vr_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LINKS" ${ARGN})
    vr_test_executable(${ARG_NAME} "${ARG_SOURCES}" "${ARG_LINKS}")
    vr_add_test(${ARG_NAME} COMMAND ${ARG_NAME})
endfunction()

# vr_test_batches(<target>): compiles the tests of <target> in batches, so
# that the Qt Test and Qt templates the tests of a folder all use are
# generated once per batch instead of once per test. Any files may share a
# batch: a test file keeps its class and helpers in a namespace of its own,
# named after the file (testfoo for TestFoo.cpp), opened after its includes
# and closed before its QTEST_MAIN(testfoo::TestFoo). Only what the language
# wants at global scope stands outside it, qualified: the declared metatype of
# one of the file's types, a specialization in Qt's namespace. A helper left
# outside can meet a neighbour's of the same name, which the compiler refuses.
function(vr_test_batches target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${VR_TEST_UNITY_BATCH})
    # A class of one file that holds a type of that file's anonymous
    # namespace is sound; in a batch the file is an included one, and GCC
    # would take the class for a header's.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# vr_test_group(NAME <executable> PREFIX <prefix> SOURCES Test<Name>.cpp... LINKS ...):
# the tests of one folder in one executable. Each Test<Name>.cpp is still one
# CTest test, <prefix>_<Name>, run in a process of its own (tests/support/TestMain.cpp).
function(vr_test_group)
    cmake_parse_arguments(ARG "" "NAME;PREFIX" "SOURCES;LINKS" ${ARGN})
    set(main ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
    vr_test_executable(${ARG_NAME} "${ARG_SOURCES}" "${ARG_LINKS}")
    target_sources(${ARG_NAME} PRIVATE ${main})
    if(VR_UNITY_BUILD)
        vr_test_batches(${ARG_NAME})
    endif()
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(class ${source} NAME_WE)
        string(REGEX REPLACE "^Test" "" name ${class})
        vr_add_test(${ARG_PREFIX}_${name} COMMAND ${ARG_NAME} ${ARG_PREFIX}_${name} ${class})
    endforeach()
endfunction()
