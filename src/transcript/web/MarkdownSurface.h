#pragma once

#include "transcript/core/ReaderActions.h"
#include "ui-kit/Typography.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWebEngineView>
#include <optional>

class QWebEngineProfile;

namespace replyprose {
// The starting height before the page measured: size × 1.55 per line, at
// most 14 lines, at least 28.
double estimatedHeight(const QString &content, double size);
// "rgb(R,G,B)" of a colour, each component cut to a whole number; opacity is
// not carried.
QString cssColor(const QColor &color);
} // namespace replyprose

// The labels the page shows, in the user's language.
QVariantMap readerLabels();

// The web view of the reader: vertical wheel movement goes to the list
// around it (an upward one also reports reading back); horizontal movement
// scrolls wide tables and code inside the page.
class ReadingWebView final : public QWebEngineView
{
    Q_OBJECT
public:
    explicit ReadingWebView(QWidget *parent = nullptr);
    std::function<void()> onReading;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;
};

// Shows one Markdown text in the reader page of the application's resources:
// hands it the text and the look through one render call (at most once per
// quiet 45 ms, never twice for the same signature), sizes itself to the
// height the page reports, and turns the page's messages into reading
// callbacks. The page escapes raw HTML and loads nothing from the network.
class MarkdownSurface final : public QWidget
{
    Q_OBJECT
public:
    struct Signature
    {
        QString text;
        double size = 0;
        bool dark = false;
        QMap<QString, QString> colors;
        ReadingTypeface typeface = ReadingTypeface::system;
        QString language;
        bool operator==(const Signature &) const = default;
    };

    MarkdownSurface(ReaderActions actions, QWidget *parent = nullptr);
    ~MarkdownSurface() override;

    void update(const QString &text, double size, bool dark, QMap<QString, QString> colors,
                ReadingTypeface typeface);
    void setActions(ReaderActions actions) { m_actions = std::move(actions); }
    double contentHeight() const { return m_height; }
    void setContentHeight(double height);
    bool isReady() const { return m_ready; }
    int renders() const { return m_renders; }
    ReadingWebView *webView() const { return m_web; }
    // Handles one message of the page (what the page's script posts).
    void receive(const QVariant &body);
    // Requests the page made that the surface refused (network and other
    // addresses), for tests.
    static int blockedRequests();

    QSize sizeHint() const override;

signals:
    void readyChanged();
    void rendered();
    void heightChanged(double height);

private:
    void load();
    void schedule();
    void render();

    ReaderActions m_actions;
    ReadingWebView *m_web;
    bool m_ready = false;
    std::optional<Signature> m_parent;
    std::optional<Signature> m_sent;
    std::optional<Signature> m_scheduled;
    QTimer m_work;
    double m_height = 0;
    int m_renders = 0;
};
