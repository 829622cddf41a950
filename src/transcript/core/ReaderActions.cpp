/*
 * Builds the default reader actions. Every callback does nothing except two. `open` parses a link
 * strictly and passes it to openReadingURL. `loadResourceData` answers at once with no data.
 * openReadingURL hands the opener only http, https, mailto and tel addresses, comparing the scheme
 * in lower case.
 */
#include "transcript/core/ReaderActions.h"

ReaderActions::ReaderActions() : ReaderActions(Opener()) {}

ReaderActions::ReaderActions(Opener opener)
    : open([opener](const QString &link) {
          const QUrl url(link, QUrl::StrictMode);
          // Both checks must pass before the link goes on. The opener's true or false answer is
          // dropped here.
          if (url.isValid() && !link.trimmed().isEmpty())
              openReadingURL(url, opener);
      }),
      quote([](const QString &) {}), expand([](const QString &) {}), exportText([](const QString &) {}),
      exportConversation([](const std::optional<QString> &) {}),
      handoffConversation([](const std::optional<QString> &) {}),
      seamlessHandoff([](const QString &, const std::optional<QString> &) {}), selection([](bool) {}),
      layout([] {}), reading([] {}),
      loadResourceData([](const QString &, std::function<void(std::optional<QByteArray>)> done) {
          // An empty `done` is allowed; otherwise it is called once, with nothing.
          if (done)
              done(std::nullopt);
      }),
      handoffTargets([] { return QList<HandoffTarget>{}; }), openWithSystem(std::move(opener))
{}

bool openReadingURL(const QUrl &url, const ReaderActions::Opener &opener)
{
    const QString scheme = url.scheme().toLower();
    if (!opener)
        return false;
    // The scheme was lowered first, so "HTTPS:" passes as well.
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel")
        return opener(url);
    return false;
}
