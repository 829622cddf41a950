#pragma once

#include "model/Pairing.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// Looks for this computer's host server on the loopback port: a server that
// shows our identity page and accepts a pairing token of ours or of the
// legacy host. No token goes to a server that does not show the identity
// page. It changes nothing on the computer: whether a legacy host in the
// way is retired is its caller's decision.
class LocalHostFinder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalHostFinder)
public:
    struct Found
    {
        Pairing pairing;
        // The name to show for the host's current account.
        QString accountName;
        // The host's CLIs are ready (LocalHostFacts::cliReady).
        bool cliReady = false;
    };
    // One look at the port: a host accepted; or the legacy host answering
    // while the own service is installed, with the legacy pairing so that
    // it can be asked about its jobs; or neither.
    struct Look
    {
        std::optional<Found> found;
        std::optional<Pairing> legacy;
    };

    explicit LocalHostFinder(QObject *parent = nullptr);
    ~LocalHostFinder() override;

    // A GET on the loopback: never through a proxy, redirects answered and
    // not followed, nothing cached. Only 200 succeeds; any other status
    // throws HostError "服务暂不可用", and a transport failure NetworkError
    // (timedOut when `timeout` seconds pass without an answer).
    QCoro::Task<QByteArray> get(QUrl url, double timeout);
    // The identity page answers 200 and shows our marker in its first 64
    // bytes.
    QCoro::Task<bool> identityConfirmed();
    // Something answers the identity page with 200, whatever it shows.
    QCoro::Task<bool> portAnswers();
    // Tries the token candidates in order, once the identity page is ours.
    QCoro::Task<Look> look();
    // Gives the own service time to come up after a hand-over: twenty looks
    // with the own token, half a second apart, each only after the identity
    // page is ours again (anything may take the port meanwhile).
    QCoro::Task<std::optional<Found>> waitForOwnHost();

    // The identity page of the local host server.
    static QUrl identityPage();

private:
    // The pairing when the host names its current account.
    static QCoro::Task<std::optional<Found>> accept(Pairing pairing);

    std::unique_ptr<QNetworkAccessManager> m_http;
};
