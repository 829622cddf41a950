#pragma once

#include "preview/ResourcePreview.h"
#include "preview/core/PageRules.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;
class KitButton;
class PageAssetsHandler;
class PageOfflineInterceptor;
class PreviewWebPage;
class SpinningRing;

// Registers the page scheme ("razedu-preview", host syntax, a secure
// origin) with the web engine; must run before the engine starts.
void registerPageScheme();

// One page inside a preview, in a web engine view of its own off-the-record
// profile: a web page by its address under a small browser toolbar, or a
// page produced on the host, served through the page scheme from its local
// copy and its own files from the host, and kept offline until the user
// allows the network. Its state is readable as properties.
class PagePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePreview)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failureText NOTIFY stateChanged)
    Q_PROPERTY(QString blockedHost READ blockedHostText NOTIFY stateChanged)
    Q_PROPERTY(QString missingAsset READ missingAssetText NOTIFY stateChanged)
    Q_PROPERTY(bool networkAllowed READ networkAllowed NOTIFY stateChanged)
    Q_PROPERTY(QUrl askingToOpen READ askingToOpen NOTIFY stateChanged)
    Q_PROPERTY(QUrl location READ location NOTIFY stateChanged)
    Q_PROPERTY(QUrl entry READ entry CONSTANT)
public:
    PagePreview(const PreviewPageRequest &request, QWidget *parent = nullptr);
    ~PagePreview() override;

    bool loading() const { return m_loading; }
    QString failureText() const { return m_failure.value_or(QString()); }
    QString blockedHostText() const { return m_blocked.host().value_or(QString()); }
    QString missingAssetText() const { return m_missing.value_or(QString()); }
    bool networkAllowed() const { return m_networkAllowed; }
    // A web address the page's script headed for, waiting for the person.
    QUrl askingToOpen() const { return m_asking.value_or(QUrl()); }
    QUrl location() const { return m_location; }
    QUrl entry() const { return m_entry; }

    // (Re)loads the page's address.
    void load();
    // Lets a host page reach the network from now on, and reloads it.
    void allowNetwork();

    // What the browser does with one navigation (pagenavigation::decide).
    bool decide(const pagenavigation::Action &action);
    void refused(const QString &reported);
    void assetMissing(const QString &name);
    void downloadRefused(const QUrl &url);
    // The person's answer to a web address the page asked to open.
    void openAsked();
    void dismissAsked();

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    // Follows a web address the page headed for when the person's own
    // click in the page chose it, and asks about it otherwise.
    void followIfClicked(const QUrl &url, bool inBrowser);
    void follow(const QUrl &url, bool inBrowser);
    void ask(const QUrl &url, bool inBrowser);
    QWidget *bannerRow(const QString &name, const QString &symbol, QLabel **label, KitButton *button);

    PreviewPageRequest m_request;
    bool m_local;
    QUrl m_entry;
    QUrl m_location;
    bool m_loading = true;
    bool m_canGoBack = false;
    bool m_networkAllowed = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_missing;
    pagenavigation::BlockedHost m_blocked;
    QWebEngineProfile *m_profile;
    PageAssetsHandler *m_assets = nullptr;
    PageOfflineInterceptor *m_interceptor = nullptr;
    PreviewWebPage *m_page;
    QWebEngineView *m_view;
    QWidget *m_toolbar = nullptr;
    QWidget *m_divider = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_address = nullptr;
    QWidget *m_blockedBanner = nullptr;
    QLabel *m_blockedLabel = nullptr;
    QWidget *m_missingBanner = nullptr;
    QLabel *m_missingLabel = nullptr;
    SpinningRing *m_progress;
    QWidget *m_failureBox;
    QLabel *m_failureLabel;
    QWidget *m_askBanner = nullptr;
    QLabel *m_askLabel = nullptr;
    std::optional<QUrl> m_asking;
    bool m_askingInBrowser = false;
    std::optional<QUrl> m_hovered;            // the link under the pointer
    bool m_interrupted = false;               // hidden while loading: loads again when shown
    QList<QPair<QWidget *, QString>> m_icons; // drawn in the current colours
    bool m_refreshing = false;
};
