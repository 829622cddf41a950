#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

// An account a conversation can be handed to.
struct HandoffTarget
{
    QString id;
    QString title;
    bool operator==(const HandoffTarget &) const = default;
};

// Everything a reader does inside rendered text, reported to the screen that
// hosts the text; reading views never act on a conversation themselves. A
// field left out keeps a default that is safe on its own. Called on the main
// thread.
struct ReaderActions
{
    // A link was activated: its text as written (the receiver resolves it).
    std::function<void(const QString &link)> open;
    std::function<void(const QString &passage)> quote;
    std::function<void(const QString &markdown)> expand;
    // Export a text (tables send their CSV).
    std::function<void(const QString &text)> exportText;
    std::function<void(const std::optional<QString> &turnId)> exportConversation;
    std::function<void(const std::optional<QString> &turnId)> handoffConversation;
    std::function<void(const QString &accountId, const std::optional<QString> &turnId)> seamlessHandoff;
    std::function<void(bool selecting)> selection;
    std::function<void()> layout;
    std::function<void()> reading;
    // The bytes of a resource the text refers to, handed to `done` (nothing
    // when there are none).
    std::function<void(const QString &link, std::function<void(std::optional<QByteArray>)> done)>
        loadResourceData;
    std::function<QList<HandoffTarget>()> handoffTargets;

    // Every field at its default.
    ReaderActions();
    // The process-wide record of defaults, for views nobody gave a record.
    static const ReaderActions &defaults();
};

// Lets the system open a link whose scheme is harmless: http, https, mailto
// and tel; anything else is ignored.
void openReadingURL(const QUrl &url);

// Opens web pages in the user's default web browser.
namespace ReadingBrowser {
// Opens `url` when it is an http or https address with a host.
void open(const QUrl &url);
// Opens a local .html or .htm file.
void openLocalPage(const QUrl &url);

// What opens a URL on this desktop; tests replace it so nothing is launched.
using Opener = std::function<bool(const QUrl &)>;
void setOpenerForTesting(Opener opener);
bool openWithSystem(const QUrl &url);
} // namespace ReadingBrowser
