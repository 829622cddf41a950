# cmake -DSOURCE_DIR=<folder that holds src/> [-DLOOP_LIST=<file>] -P CheckEventLoops.cmake
# Fails when a file under <folder>/src runs an event loop of its own on the
# interface thread. While such a loop runs, the window goes on handling
# everything else (a host change, a sync, a list's refresh, a start that
# lands) and may delete the widget that asked; on return the code after the
# loop touches freed memory. So nothing opens with:
#   - exec(): of a dialog, a message box, a menu or a file chooser;
#   - the one-call getters of QFileDialog, QMessageBox, QInputDialog,
#     QColorDialog and QFontDialog, which run exec() inside;
#   - a QEventLoop, or processEvents(), which hands the interface to
#     whatever is waiting in the middle of the caller's own work;
#   - a button's own menu (setMenu), which Qt opens with exec() when the
#     button is pressed, so that whatever pressed it waits, a screen
#     reader's press among them.
# Dialogs open with open() (or dialogEnd from a coroutine), menus with
# popup() (a button's with popupmenus::attach), and the answer comes in a
# handler that checks that whoever asked is still there. The few loops that
# have no other form are listed, each with its reason, in the list of event
# loops (cmake/EventLoops.txt, or LOOP_LIST) as
# "src/<file>: `<the exact text>` <why>"; the text is allowed in that file
# alone, and a listed text the file no longer holds is refused too, so the
# list stays true.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "give -DSOURCE_DIR=<folder that holds src/>")
endif()
if(NOT LOOP_LIST)
    set(LOOP_LIST ${SOURCE_DIR}/cmake/EventLoops.txt)
endif()
set(src ${SOURCE_DIR}/src)

# file;text pairs, kept as two lists of the same length.
include(${CMAKE_CURRENT_LIST_DIR}/AllowList.cmake)
vr_read_allow_list(${LOOP_LIST} allowed_files allowed_texts)
list(LENGTH allowed_files allowed_count)

set(problems "")
set(count 0)
file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
list(SORT files)
foreach(file IN LISTS files)
    math(EXPR count "${count} + 1")
    file(READ ${src}/${file} text)
    # What a comment says is not code.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    vr_strip_allowed(${file} text problems "list of event loops")
    if(text MATCHES "(^|[^A-Za-z0-9_])exec[ \t\n]*\\(")
        string(APPEND problems "  src/${file} runs exec(), an event loop of its own: open a dialog with open(), a menu with popup(), and answer in a handler\n")
    endif()
    if(text MATCHES "Q(FileDialog|InputDialog)::get[A-Za-z]*[ \t\n]*\\(|QColorDialog::getColor|QFontDialog::getFont|QMessageBox::(question|warning|information|critical|about|aboutQt)[ \t\n]*\\(")
        string(APPEND problems "  src/${file} opens a dialog in one call, which runs an event loop of its own: build it, open() it and answer in a handler\n")
    endif()
    if(text MATCHES "QEventLoop|processEvents[ \t\n]*\\(")
        string(APPEND problems "  src/${file} turns the event loop inside its own work: wait in a coroutine instead\n")
    endif()
    if(text MATCHES "(^|[^A-Za-z0-9_])setMenu[ \t\n]*\\(")
        string(APPEND problems "  src/${file} gives a button a menu that opens in an event loop of its own: attach it with popupmenus::attach\n")
    endif()
endforeach()
if(allowed_count GREATER 0)
    foreach(allowed_file IN LISTS allowed_files)
        if(NOT EXISTS ${src}/${allowed_file})
            string(APPEND problems "  src/${allowed_file} is in the list of event loops but does not exist\n")
        endif()
    endforeach()
endif()
if(problems)
    message(FATAL_ERROR "Event loops run inside the interface's own work:\n${problems}")
endif()
message(STATUS "${count} files leave the event loop to the application")
