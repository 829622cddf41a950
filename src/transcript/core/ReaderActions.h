#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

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
    // What opens an address outside the application (the web browser, the
    // mail or phone handler): true when something took it.
    using Opener = std::function<bool(const QUrl &)>;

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
    // What the views hand an address to when the user asks for it outside the
    // application (a web page's "open in browser"). Given where the screen is
    // composed; left empty, nothing opens.
    Opener openWithSystem;

    // Every field at its default: nothing opens and exports go nowhere.
    ReaderActions();
    // The same, with `opener` as `openWithSystem`; the default `open` hands
    // it links whose scheme is harmless.
    explicit ReaderActions(Opener opener);
};

// Hands `url` to `opener` when its scheme is harmless: http, https, mailto and
// tel; anything else is ignored. True when the opener took it.
bool openReadingURL(const QUrl &url, const ReaderActions::Opener &opener);
