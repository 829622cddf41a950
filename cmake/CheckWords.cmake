# cmake -DSOURCE_DIR=<folder that holds src/> [-DWORD_LIST=<file>] -P CheckWords.cmake
# Fails when a file under <folder>/src names a thing with a word the glossary
# (docs/GLOSSARY.md) retired, so that one thing keeps one name:
#   - "union" in a name: a handoff, a focus inbox or a mode is named for what
#     it is (the C++ keyword itself is fine);
#   - "thread" in a name, for a conversation: the names of execution threads
#     (QThread, thread_local, moveToThread, ...) are listed below, every other
#     name with "thread" in it is refused;
#   - "Mac" or "Dock" as a part of a name, "in Finder", "launchd" and
#     "LaunchAgent": the application runs on a Linux desktop, its host
#     sign-in, application icon, tray menu, file manager and user services are
#     named so (Qt's own names, listed below, are fine);
#   - "relay" in an object name or at the head of a preference key: relay is
#     the transport to a host and nothing else;
#   - a name that begins "is138": which model of the focus inbox a reply or a
#     card follows is asked only by the model records that decode them, which
#     the list of kept words allows it; everyone else asks a rule named for
#     what it decides.
# Names are what the code says outside comments and texts; of the texts, the
# object names given to setObjectName, the texts written as one name in camel
# case (the object names given through a helper, the keys of a record) and the
# dotted preference keys are read.
# Texts the hosts speak or that are stored on disk keep their raw form: each
# is listed, with its reason, in the list of kept words (cmake/Words.txt, or
# WORD_LIST) as "src/<file>: `<the exact text>` <why>"; the text is allowed
# in that file alone, and a listed text the file no longer holds is refused
# too, so the list stays true.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "give -DSOURCE_DIR=<folder that holds src/>")
endif()
if(NOT WORD_LIST)
    set(WORD_LIST ${SOURCE_DIR}/cmake/Words.txt)
endif()
set(src ${SOURCE_DIR}/src)

# The names of execution threads, from Qt, the standard library and POSIX.
set(thread_names
    thread threads m_thread m_threads threadCount maxThreadCount setMaxThreadCount
    QThread QThreadPool QThreadStorage thread_local jthread this_thread
    moveToThread currentThread isMainThread mainThreadHang offThread OffThread
    toApplicationThread startOnThisThread MultiThreaded)
# Qt's own names with a retired word in them.
set(qt_names WA_MacShowFocusRect QDockWidget QTextBoundaryFinder)

# file;text pairs, kept as two lists of the same length.
include(${CMAKE_CURRENT_LIST_DIR}/AllowList.cmake)
vr_read_allow_list(${WORD_LIST} allowed_files allowed_texts)
list(LENGTH allowed_files allowed_count)

set(problems "")
set(count 0)
file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
list(SORT files)
foreach(file IN LISTS files)
    math(EXPR count "${count} + 1")
    file(READ ${src}/${file} text)
    # A list separator in the text would split it; none of the checked words
    # holds one.
    string(REPLACE ";" " " text "${text}")
    vr_strip_allowed(${file} text problems "list of kept words")
    # Raw texts and quote characters first, so that the texts below pair up;
    # what a comment says is not code.
    string(REGEX REPLACE "R\"[A-Za-z_]*\\(([^)]|\\)[^\"])*\\)[A-Za-z_]*\"" "\"\"" text "${text}")
    string(REGEX REPLACE "'\\\\?\"'" "''" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" text "${text}")

    set(found "")
    # Object names, and texts written as one name in camel case.
    set(retired_in_text "[Uu]nion|[Tt]hread|(^|[a-z0-9_])(Mac|Dock)([A-Z0-9_-]|$)|^(mac|dock)([A-Z0-9_-]|$)|[Ii]nFinder")
    string(REGEX MATCHALL "setObjectName[ \t\n]*\\([ \t\n]*(QStringLiteral[ \t\n]*\\([ \t\n]*)?u?\"[^\"\n]*\"" named "${text}")
    set(object_names "")
    foreach(call IN LISTS named)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\"$" "\\1" name "${call}")
        list(APPEND object_names "${name}")
        if(name MATCHES "${retired_in_text}|[Rr]elay")
            list(APPEND found "the object name \"${name}\"")
        endif()
    endforeach()
    string(REGEX MATCHALL "\"[a-z][a-z0-9]*[A-Z][A-Za-z0-9]*-?\"" camel "${text}")
    foreach(quoted IN LISTS camel)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" name "${quoted}")
        if(NOT name IN_LIST object_names AND NOT name IN_LIST thread_names
           AND name MATCHES "${retired_in_text}|^relay[A-Z]")
            list(APPEND found "the text \"${name}\"")
        endif()
    endforeach()
    # Preference keys: dotted texts.
    string(REGEX MATCHALL "\"[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9_]+)+\"" keys "${text}")
    foreach(key IN LISTS keys)
        if(key MATCHES "^\"relay\\.|[Uu]nion|[Tt]hread")
            list(APPEND found "the preference key ${key}")
        endif()
    endforeach()
    # Names in the code, outside texts.
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" code "${text}")
    string(REGEX MATCHALL "[A-Za-z0-9_]*([Uu]nion|[Tt]hread|Mac|mac|Dock|dock|Finder|[Ll]aunchd|LaunchAgent)[A-Za-z0-9_]*" names "${code}")
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
        if(name MATCHES "^[0-9]" OR name IN_LIST qt_names)
            continue()
        endif()
        if(name MATCHES "[Uu]nion" AND NOT name STREQUAL "union")
            list(APPEND found "the name ${name}")
        elseif(name MATCHES "[Tt]hread" AND NOT name IN_LIST thread_names AND NOT name MATCHES "^pthread_")
            list(APPEND found "the name ${name}")
        elseif(name MATCHES "(^|[a-z0-9_])(Mac|Dock)([A-Z0-9_]|$)|^(mac|dock)([A-Z0-9_]|$)|[Ii]nFinder|[Ll]aunchd|LaunchAgent")
            list(APPEND found "the name ${name}")
        endif()
    endforeach()
    string(REGEX MATCHALL "[A-Za-z0-9_]*is138[A-Za-z0-9_]*" asked "${code}")
    list(REMOVE_DUPLICATES asked)
    foreach(name IN LISTS asked)
        if(name MATCHES "^is138")
            list(APPEND found "the name ${name}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    foreach(what IN LISTS found)
        string(APPEND problems "  src/${file} has ${what}, with a word the glossary retired: name it with the glossary's word\n")
    endforeach()
endforeach()
if(allowed_count GREATER 0)
    foreach(allowed_file IN LISTS allowed_files)
        if(NOT EXISTS ${src}/${allowed_file})
            string(APPEND problems "  src/${allowed_file} is in the list of kept words but does not exist\n")
        endif()
    endforeach()
endif()
if(problems)
    message(FATAL_ERROR "Names with words the glossary retired (docs/GLOSSARY.md):\n${problems}")
endif()
message(STATUS "${count} files name things with the glossary's words")
