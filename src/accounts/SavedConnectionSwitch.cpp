/*
 * Runs a switch to another saved host as a small state machine over the content widget. `propose`
 * opens a confirmation sheet, and its confirm button calls `confirm`, which disables the content,
 * shows a centred connecting plate and starts the `run` coroutine. `run` awaits the workspace's
 * `select` for the host. If the object still exists and its generation is unchanged, it re-enables
 * the content and reports through the error callback, a failure sheet or `onSwitch`. `state()` is
 * derived from which of three optionals is set, and each change is announced through
 * `stateChanged`.
 */
#include "accounts/SavedConnectionSwitch.h"

#include "model/ErrorDescription.h"
#include "outbox/HapticOperation.h"
#include "platform/CancellationError.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "workspace/LiveWorkspace.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// The "连接中" sign over the blocked content: a rounded plate with a ring.
class ConnectingPlate final : public QWidget
{
public:
    explicit ConnectingPlate(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("switchConnecting"));
        setAccessibleName(L("连接中"));
        m_ring = new SpinningRing(16, this);
        m_ring->move(16, 16);
        resize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Width is a 16 margin, a 16 slot for the ring at x=16, a 10 gap, the text advance and a
        // 16 margin; with an advance of 40 that is 16+16+10+40+16 = 98 by 48.
        return {16 + 16 + 10 + metrics.horizontalAdvance(L("连接中")) + 16, 16 + 16 + 16};
    }

protected:
    // Drawn here in the look of the moment: the content under it, and so
    // the sign, is disabled while it shows.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill is inset half a pixel and the stroke is drawn inside the full rect, both with a
        // radius of 12, so the outline is not clipped at the widget edge.
        paint::fill(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, ink(&Ink::surface));
        paint::strokeInside(painter, QRectF(rect()), 12, ink(&Ink::line));
        painter.setFont(font());
        painter.setPen(ink(&Ink::text));
        // The text box starts at 42 (16+16+10), the same offset `sizeHint` reserves, so the label
        // sits just right of the ring.
        painter.drawText(QRectF(16 + 16 + 10, 0, width() - 42, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         L("连接中"));
    }

    void changeEvent(QEvent *event) override
    {
        // `confirm` sets the font after construction, so this resize is what makes the plate fit
        // the medium 13 text.
        if (event->type() == QEvent::FontChange)
            resize(sizeHint());
        QWidget::changeEvent(event);
    }

private:
    SpinningRing *m_ring;
};

KitSheet *switchAlert(const QString &title, const QString &message, const QString &name, QWidget *parent)
{
    // Builds a 400-wide sheet that the caller fills with buttons; the message is a wrapped,
    // mouse-selectable label in the muted ink.
    auto *sheet = new KitSheet(title, std::nullopt, std::nullopt, 400, false, parent);
    sheet->setObjectName(name);
    sheet->setAccessibleName(title);
    auto *text = new PlainLabel(message, sheet);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(fonts::styledFont(13));
    paint::setTextColor(text, ink(&Ink::muted));
    sheet->fields()->addWidget(text);
    return sheet;
}

KitButton *switchButton(KitSheet *sheet, const QString &text, const QString &name, ButtonRole role)
{
    auto *button = new KitButton(text, role, false, false, sheet);
    button->setObjectName(name);
    button->setAccessibleName(text);
    sheet->addAction(button);
    return button;
}
} // namespace

SavedConnectionSwitch::SavedConnectionSwitch(Workspace &workspace, QWidget *content, Callbacks callbacks)
    : QObject(content), m_workspace(workspace), m_content(content), m_callbacks(std::move(callbacks))
{
    // Watches the content so `placeOverlay` can re-centre the plate whenever the content is
    // resized.
    content->installEventFilter(this);
}

SavedConnectionSwitch::~SavedConnectionSwitch()
{
    // Bumping the generation marks any run still in flight as stale.
    ++m_generation;
    // The alert's parent is the content, not this object, so it must be removed here explicitly.
    if (m_alert)
        m_alert->deleteLater();
}

SavedConnectionSwitch::State SavedConnectionSwitch::state() const
{
    // The order decides precedence: while connecting, the state is `connecting` even if a failure
    // or proposal is still recorded.
    if (m_connecting)
        return State::connecting;
    if (m_failure)
        return State::failed;
    if (m_proposed)
        return State::asking;
    return State::idle;
}

void SavedConnectionSwitch::showAlert(KitSheet *sheet)
{
    if (m_alert) {
        // Disconnecting first keeps the old sheet's `finished` handler from clearing state that
        // now belongs to the new sheet.
        m_alert->disconnect(this);
        m_alert->hide();
        m_alert->deleteLater();
    }
    m_alert = sheet;
    // The sheet deletes itself on close, and `m_alert` as a `QPointer` then reads null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void SavedConnectionSwitch::propose(const SavedHost &host)
{
    // Nothing is asked while a connection runs or after the content widget is gone.
    if (m_connecting || !m_content)
        return;
    m_proposed = host;
    const QString title = m_workspace.book().connectionTitle(host, m_workspace.routes());
    KitSheet *sheet = switchAlert(L("切换连接？"), title, QStringLiteral("switchConnectionAlert"), m_content);
    KitButton *cancel =
        switchButton(sheet, L("取消"), QStringLiteral("switchConnectionCancel"), ButtonRole::secondary);
    KitButton *confirm =
        switchButton(sheet, L("切换"), QStringLiteral("switchConnectionConfirm"), ButtonRole::primary);
    confirm->setShortcut(QKeySequence(Qt::Key_Return));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, sheet, [this, sheet, host] {
        // Accepting first emits `finished`, which clears `m_proposed`, before `confirm` sets
        // `m_connecting`, so the states never overlap.
        sheet->accept();
        this->confirm(host);
    });
    // However the alert closes, the proposal is over.
    connect(sheet, &QDialog::finished, this, [this] {
        m_proposed.reset();
        emit stateChanged();
    });
    showAlert(sheet);
    emit stateChanged();
}

void SavedConnectionSwitch::confirm(const SavedHost &host)
{
    if (m_connecting || !m_content)
        return;
    m_connecting = host;
    m_content->setEnabled(false);
    // The plate is made on the first connect only and reused afterwards.
    if (!m_overlay) {
        m_overlay = new ConnectingPlate(m_content);
        m_overlay->setFont(fonts::styledFont(13, FontWeight::medium));
    }
    placeOverlay();
    m_overlay->show();
    // Raised so it stays above the disabled content's other children.
    m_overlay->raise();
    emit stateChanged();
    // The incremented generation tags this run; a run that finishes after a newer one started, or
    // after destruction, sees a mismatch and changes nothing.
    run(QPointer<SavedConnectionSwitch>(this), host, ++m_generation);
}

void SavedConnectionSwitch::placeOverlay()
{
    if (!m_overlay || !m_content)
        return;
    m_overlay->adjustSize();
    const QSize size = m_overlay->sizeHint();
    // Centred on the content: a 600×400 content and a 98×48 plate give a top-left of (251, 176).
    m_overlay->setGeometry(QRect(
        QPoint((m_content->width() - size.width()) / 2, (m_content->height() - size.height()) / 2), size));
}

bool SavedConnectionSwitch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        placeOverlay();
    // The filter only observes and never consumes the event.
    return QObject::eventFilter(watched, event);
}

void SavedConnectionSwitch::showFailure(const QString &text)
{
    // Set before the sheet opens so `state()` already reports `failed`; closing the sheet clears
    // it.
    m_failure = text;
    KitSheet *sheet =
        switchAlert(L("连接未成功"), text, QStringLiteral("switchConnectionFailure"), m_content);
    KitButton *done =
        switchButton(sheet, L("完成"), QStringLiteral("switchConnectionDone"), ButtonRole::primary);
    done->setShortcut(QKeySequence(Qt::Key_Return));
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] {
        m_failure.reset();
        emit stateChanged();
    });
    showAlert(sheet);
}

QCoro::Task<> SavedConnectionSwitch::run(QPointer<SavedConnectionSwitch> self, SavedHost host,
                                         quint64 generation)
{
    const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), true);
    // Taken while `self` is known to be alive, before the first suspension.
    const QPointer<Workspace> workspace(&self->m_workspace);
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        // The task is made before it is awaited: a temporary of an awaited
        // expression that throws would be destroyed twice by this compiler.
        QCoro::Task<> selecting =
            callLiveWorkspace<void>(workspace, [host](Workspace &on) { return on.select(host); });
        co_await std::move(selecting);
    } catch (const CancellationError &) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed or superseded switch drops the outcome entirely.
    if (!self || self->m_generation != generation)
        co_return;
    // The content takes input again whatever the outcome.
    self->m_connecting.reset();
    if (self->m_overlay)
        self->m_overlay->hide();
    if (self->m_content)
        self->m_content->setEnabled(true);
    if (cancelled) {
        emit self->stateChanged();
        co_return;
    }
    if (failure) {
        const QString text = errorDescription(failure);
        if (self->m_callbacks.error)
            self->m_callbacks.error(text);
        operation.fail(failure);
        self->showFailure(text);
        emit self->stateChanged();
        co_return;
    }
    if (self->m_callbacks.error)
        self->m_callbacks.error(std::nullopt);
    operation.finish(HapticKind::success);
    // Copied before emitting, so the callback survives even if a `stateChanged` handler destroys
    // this object.
    const auto onSwitch = self->m_callbacks.onSwitch;
    emit self->stateChanged();
    if (onSwitch)
        onSwitch();
}
