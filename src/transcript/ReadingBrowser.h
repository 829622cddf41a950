#pragma once

#include "transcript/core/ReaderActions.h"

#include <QUrl>

// Opens web pages in the user's default web browser.
namespace ReadingBrowser {
// This desktop's opener: hands `url` to the handler the desktop has for it.
bool openWithSystem(const QUrl &url);
// Hands `url` to `opener` when it is an http or https address with a host;
// says so when nothing could open it.
void open(const QUrl &url, const ReaderActions::Opener &opener);
// Hands a local .html or .htm file to `opener`.
void openLocalPage(const QUrl &url, const ReaderActions::Opener &opener);
} // namespace ReadingBrowser

// The reader actions of a view nobody gave any: links with a harmless scheme
// and "open in browser" go to this desktop's opener, exports to the
// clipboard.
ReaderActions desktopReaderActions();
