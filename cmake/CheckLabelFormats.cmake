# cmake -DSOURCE_DIR=<folder that holds src/> [-DMARKUP_LIST=<file>] -P CheckLabelFormats.cmake
# Fails when a file under <folder>/src may draw outside text as markup. Qt's
# labels and message boxes guess: a text that starts like markup ("<font
# size=6>", "<img src=…>") is drawn as rich text. A host's file names and
# paths, a model's reply and a user's names reach almost every label, so:
#   - labels are PlainLabels (ui-kit/PlainLabel.h), never a QLabel built
#     directly (new QLabel, a QLabel member or base);
#   - no label is set to rich, auto or Markdown text by hand; showMarkup()
#     does it, and a file that calls it is listed with why in the list of
#     markup labels (cmake/MarkupLabels.txt, or MARKUP_LIST), where a reader
#     checks that its outside text is escaped; a listed file that no longer
#     calls it is refused too, so the list stays true;
#   - message boxes are built and handed to showPlainly(), never opened by
#     Qt's one-call helpers (QMessageBox::warning …), which guess;
#   - no form layout, input or progress dialog is handed a text it would put
#     in a label of its own;
#   - tooltips guess too: they are set by setPlainToolTip(), never by a
#     setToolTip() or QToolTip::showText() of their own, and a model's
#     tooltip role hands its text through plainToolTipText();
#   - a desktop notification (a tray icon's message, a Notify call to the
#     notification service) has its body made plain by plainNotificationBody()
#     for a service that reads markup in bodies.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "give -DSOURCE_DIR=<folder that holds src/>")
endif()
if(NOT MARKUP_LIST)
    set(MARKUP_LIST ${SOURCE_DIR}/cmake/MarkupLabels.txt)
endif()
set(src ${SOURCE_DIR}/src)
# The kit's own label and message-box helpers are where the formats are set.
set(helpers "ui-kit/PlainLabel.h;ui-kit/PlainLabel.cpp")

# "src/<file>: why" lines; a line starting with # is a note.
set(listed "")
if(EXISTS ${MARKUP_LIST})
    file(STRINGS ${MARKUP_LIST} entries REGEX "^src/")
    foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "^src/([^:]+): *(.+)$")
            message(FATAL_ERROR "${MARKUP_LIST}: \"${entry}\" is not \"src/<file>: why\"")
        endif()
        list(APPEND listed "${CMAKE_MATCH_1}")
    endforeach()
endif()

set(problems "")
set(count 0)
set(marked "")
file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
list(SORT files)
foreach(file IN LISTS files)
    if(file IN_LIST helpers)
        continue()
    endif()
    math(EXPR count "${count} + 1")
    file(READ ${src}/${file} text)
    if(text MATCHES "new QLabel[^A-Za-z0-9_]|public QLabel[^A-Za-z0-9_]|:[ \t\n]*QLabel\\(|(^|[^A-Za-z0-9_:*&<])QLabel[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({;]")
        string(APPEND problems "  src/${file} builds a QLabel, which guesses rich text: build a PlainLabel\n")
    endif()
    if(text MATCHES "Qt::(RichText|AutoText|MarkdownText)")
        string(APPEND problems "  src/${file} sets a text format by hand: a label that shows our own markup calls showMarkup()\n")
    endif()
    if(text MATCHES "showMarkup\\(")
        list(APPEND marked "${file}")
        if(NOT file IN_LIST listed)
            string(APPEND problems "  src/${file} shows markup but is not in the list of markup labels\n")
        endif()
    endif()
    if(text MATCHES "QMessageBox::(warning|information|critical|question|about)\\(")
        string(APPEND problems "  src/${file} opens a message box in one call, which guesses rich text: build one and call showPlainly()\n")
    endif()
    if(text MATCHES "new QMessageBox[^A-Za-z0-9_]|(^|[^A-Za-z0-9_:*&<])QMessageBox[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({;]")
        if(NOT text MATCHES "showPlainly\\(")
            string(APPEND problems "  src/${file} builds a message box but never calls showPlainly()\n")
        endif()
    endif()
    if(text MATCHES "addRow\\([ \t\n]*(L\\(|tr\\(|QString|\"|u\")|setLabelText\\(")
        string(APPEND problems "  src/${file} hands a layout or dialog a text for a label of its own, which guesses rich text: give it a PlainLabel\n")
    endif()
    if(text MATCHES "(^|[^A-Za-z0-9_])set(Tab|Item)?ToolTip\\(|QToolTip::showText\\(")
        string(APPEND problems "  src/${file} sets a tooltip directly, which guesses rich text: call setPlainToolTip()\n")
    endif()
    if(text MATCHES "ToolTipRole" AND NOT text MATCHES "plainToolTipText\\(")
        string(APPEND problems "  src/${file} gives a tooltip role a text not made plain: hand it through plainToolTipText()\n")
    endif()
    set(notifies FALSE)
    if((text MATCHES "QSystemTrayIcon" AND text MATCHES "showMessage\\(") OR text MATCHES "org[.]freedesktop[.]Notifications|\"Notify\"")
        set(notifies TRUE)
    endif()
    if(notifies)
        if(NOT text MATCHES "plainNotificationBody\\(")
            string(APPEND problems "  src/${file} posts a desktop notification whose body is not made plain: hand it through plainNotificationBody()\n")
        endif()
    endif()
endforeach()
foreach(file IN LISTS listed)
    if(NOT file IN_LIST marked)
        string(APPEND problems "  src/${file} is in the list of markup labels but shows no markup\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "Labels that may draw outside text as markup:\n${problems}")
endif()
message(STATUS "${count} files show outside text as plain text")
