#pragma once

#include "model/KitToast.h"
#include "ui-kit/KitState.h"
#include "ui-kit/Look.h"

#include <QPointer>
#include <QUuid>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVariantAnimation;

// Shows the toast its owner holds, at the bottom of the widget it is laid
// over, and clears it 5 seconds after it appeared (a newer toast gets its own
// 5 seconds and is never cleared by an older timer). The owner calls
// refresh() after it sets or clears the toast.
class ToastHost final : public KitWidget
{
    Q_OBJECT
public:
    ToastHost(QWidget *over, Binding<std::optional<KitToast>> toast, int bottomInset = 76);
    ~ToastHost() override;

    void refresh() override;
    std::optional<QUuid> shownId() const { return m_shownId; }
    // The kind of entrance the toast makes.
    enum class Entrance
    {
        slideAndFade,
        fade
    };
    static Entrance entrance(bool reduceMotion)
    {
        return reduceMotion ? Entrance::fade : Entrance::slideAndFade;
    }

    static constexpr double kVisibleSeconds = 5.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void expireLater(QUuid id);
    void clearIfShown(QUuid id);
    friend QCoro::Task<> toastExpiry(QPointer<ToastHost> host, QUuid id);

    QWidget *m_over;
    Binding<std::optional<KitToast>> m_toast;
    int m_bottomInset;
    std::optional<QUuid> m_shownId;
    QLabel *m_symbol;
    QLabel *m_message;
    QPushButton *m_action;
    QVariantAnimation *m_animation = nullptr;
    qreal m_opacity = 1.0;
    qreal m_slide = 0.0;
};

// A small capsule label in one tone.
class StatusPill : public KitWidget
{
    Q_OBJECT
public:
    StatusPill(const QString &text, Tone tone = Tone::quiet,
               const std::optional<QString> &symbol = std::nullopt, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    Tone tone() const { return m_tone; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Tone m_tone;
    std::optional<QString> m_symbol;
};

// The pill of a conversation that waits for the user.
class WaitingPill final : public StatusPill
{
    Q_OBJECT
public:
    explicit WaitingPill(const QString &kind, QWidget *parent = nullptr);
    static QString label(const QString &kind);

protected:
    void refresh() override;

private:
    QString m_kind;
};

// A full-width notice with an optional detail line.
class Banner final : public KitWidget
{
    Q_OBJECT
public:
    Banner(const QString &text, const std::optional<QString> &detail = std::nullopt,
           Tone tone = Tone::warning, const QString &symbol = QStringLiteral("wifi.exclamationmark"),
           QWidget *parent = nullptr);
    bool showsDetail() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    Tone m_tone;
    QString m_symbolName;
    QLabel *m_symbol;
    QLabel *m_text;
    QLabel *m_detail;
};
