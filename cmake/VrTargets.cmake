# Helpers that give every target of ours the same warnings, headers and layout.

# GCC reports std::optional members as maybe-uninitialized at -O2 where they are not;
# it stays a warning, never an error.
set(VR_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-error=maybe-uninitialized)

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
    target_precompile_headers(${ARG_NAME} PRIVATE
        <QString> <QByteArray> <QList> <QHash> <QJsonObject> <QJsonArray> <QJsonValue> <QObject> <optional> <memory>)
endfunction()

# vr_test(NAME <name> SOURCES ... LINKS ...): one Qt Test executable registered with CTest.
function(vr_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LINKS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE ${VR_WARNINGS})
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test vr_test_support ${ARG_LINKS})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VR_HOST_EXECUTABLE=$<TARGET_FILE:virurevor-host>;VR_RELAY_EXECUTABLE=$<TARGET_FILE:virurevor-relay>;VR_APP_EXECUTABLE=$<TARGET_FILE:virurevor>;VR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
