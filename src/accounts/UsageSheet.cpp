/*
 * Shows an account's plan and usage in a sheet that is redrawn from a `UsageLoader`. The loader
 * emits `changed`, and `rebuild` reads its plan, usage, error and loading flag, empties the usage
 * box and refills it. It fills either window and balance rows when the usage has numbers, or a
 * single status row otherwise. A `WindowPresence` switches the loader active while the sheet is in
 * front, and `showEvent` sets the same on show. Refresh asks the loader directly, and its result
 * comes back through `changed`.
 */
#include "accounts/UsageSheet.h"

#include "accounts/core/UsageLoader.h"
#include "accounts/core/UsageRules.h"
#include "feedback/FriendlyError.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"
#include "ui-kit/WindowPresence.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The meter of one window: a quiet track, filled from the leading edge in
// the tint of the share used.
class UsageBar final : public QWidget
{
public:
    UsageBar(double percent, QWidget *parent) : QWidget(parent), m_percent(percent)
    {
        setObjectName(QStringLiteral("usageBar"));
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(&Ink::quietSoft));
        painter.drawPath(paint::capsule(QRectF(rect())));
        // `fillWidth` may return nothing, in which case only the track is drawn; otherwise the
        // fill starts at the left edge.
        if (const auto fill = usagerules::fillWidth(m_percent, width())) {
            // The fill tint comes from the used fraction, the same tint the row's percentage text
            // uses.
            painter.setBrush(Look::shared().color(Ink::usageTint(usagerules::fraction(m_percent))));
            painter.drawPath(paint::capsule(QRectF(0, 0, *fill, height())));
        }
    }

private:
    double m_percent;
};

QLabel *usageText(const QString &text, TextRole::Kind role, InkColor Ink::*color, QWidget *parent)
{
    QLabel *label = inkLabel(text, role, color, parent);
    label->setWordWrap(true);
    return label;
}

// A hairline between rows, inset 16 points at both ends.
class UsageDivider final : public QWidget
{
public:
    explicit UsageDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Inset 16 on each side: in a 300-wide row the line runs from x=16 for 268 pixels.
        painter.fillRect(QRect(16, 0, width() - 32, 1), ink(&Ink::line));
    }
};

QWidget *divider(QWidget *parent)
{
    return new UsageDivider(parent);
}

QWidget *windowRow(const AccountUsage::Window &window, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The window id is part of the object name, so each window row can be told apart.
    row->setObjectName(QStringLiteral("usageWindow-") + window.id);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(inkLabel(window.title(), TextRole::Kind::session, &Ink::text, row));
    title->addStretch(1);
    // The percentage uses the system locale, while the reset text below uses the translator's
    // locale.
    const QString percent = usagerules::percentText(window.usedPercent, QLocale::system());
    auto *share = new PlainLabel(percent, row);
    share->setObjectName(QStringLiteral("usagePercent"));
    QFont font = fonts::styledFont(15, FontWeight::semibold);
    share->setFont(font);
    paint::setTextColor(share,
                        Look::shared().color(Ink::usageTint(usagerules::fraction(window.usedPercent))));
    title->addWidget(share);
    column->addLayout(title);
    column->addWidget(new UsageBar(window.usedPercent, row));
    const bool limit = usagerules::limitReached(window.usedPercent);
    const auto reset = usagerules::resetText(window.resetsAt, Translator::shared().locale());
    // The status line is added only when the limit is reached or a reset time exists.
    if (limit || reset) {
        auto *status = new QHBoxLayout;
        status->setSpacing(8);
        if (limit) {
            auto *pill =
                new StatusPill(L("已达上限"), Tone::danger, QStringLiteral("exclamationmark.circle"), row);
            pill->setObjectName(QStringLiteral("usageLimit"));
            status->addWidget(pill);
        }
        if (reset)
            status->addWidget(inkLabel(*reset, TextRole::Kind::metadata, &Ink::muted, row));
        status->addStretch(1);
        column->addLayout(status);
    }
    // Screen readers get the title and percentage together, such as the title followed by the
    // formatted percent.
    row->setAccessibleName(window.title() + QStringLiteral(" ") + percent);
    return row;
}

QWidget *balanceRow(const AccountUsage::Balance &balance, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("usageBalance"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(inkLabel(L("余额"), TextRole::Kind::session, &Ink::text, row));
    title->addStretch(1);
    const QString total = balance.amount(balance.total);
    auto *amount = new PlainLabel(total, row);
    amount->setObjectName(QStringLiteral("usageBalanceTotal"));
    QFont font = fonts::styledFont(15, FontWeight::semibold);
    amount->setFont(font);
    paint::setTextColor(amount, ink(&Ink::text));
    title->addWidget(amount);
    column->addLayout(title);
    // The spoken text grows with the detail line when there is one.
    QString spoken = L("余额") + QStringLiteral(" ") + total;
    if (const auto detail = usagerules::balanceDetail(balance)) {
        column->addWidget(inkLabel(*detail, TextRole::Kind::metadata, &Ink::muted, row));
        spoken += QStringLiteral(" ") + *detail;
    }
    row->setAccessibleName(spoken);
    return row;
}
} // namespace

UsageSheet::UsageSheet(Workspace &workspace, usagerules::RecentUsage &recent, const SavedHost &host,
                       std::optional<QString> initialPlan, QWidget *parent)
    : KitSheet(L("套餐与用量"), host.accountTitle(), QStringLiteral("gauge.with.dots.needle.33percent"), 520,
               false, parent),
      m_loader(new UsageLoader(workspace, recent, host, std::move(initialPlan), this))
{
    setObjectName(QStringLiteral("usageSheet"));
    setAccessibleName(L("套餐与用量"));

    auto *planBox = new GroupBox(this);
    m_planRow = new QWidget(planBox);
    m_planRow->setObjectName(QStringLiteral("usagePlan"));
    m_planRow->setMinimumHeight(48);
    auto *planLine = new QHBoxLayout(m_planRow);
    planLine->setContentsMargins(16, 0, 16, 0);
    planLine->setSpacing(10);
    m_planLabel = inkLabel(L("套餐"), TextRole::Kind::body, &Ink::text, m_planRow);
    planLine->addWidget(m_planLabel);
    planLine->addStretch(1);
    m_plan = new StatusPill(QString(), Tone::brand, std::nullopt, m_planRow);
    m_plan->setObjectName(QStringLiteral("usagePlanName"));
    planLine->addWidget(m_plan);
    planBox->contentLayout()->addWidget(m_planRow);
    fields()->addWidget(planBox);

    auto *section = new QVBoxLayout;
    section->setSpacing(8);
    m_heading = inkLabel(L("已用额度"), TextRole::Kind::metadata, &Ink::muted, this);
    QFont headingFont = m_heading->font();
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    m_heading->setContentsMargins(2, 0, 0, 0);
    section->addWidget(m_heading);
    auto *usageBox = new GroupBox(this);
    usageBox->setObjectName(QStringLiteral("usageBox"));
    auto *content = new QWidget(usageBox);
    m_box = new QVBoxLayout(content);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    usageBox->contentLayout()->addWidget(content);
    section->addWidget(usageBox);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(2, 2, 0, 0);
    footer->setSpacing(8);
    m_checked = inkLabel(QString(), TextRole::Kind::metadata, &Ink::muted, this);
    m_checked->setObjectName(QStringLiteral("usageChecked"));
    footer->addWidget(m_checked);
    footer->addStretch(1);
    m_refresh = new KitButton(L("刷新"), ButtonRole::secondary, true, false, this);
    m_refresh->setObjectName(QStringLiteral("usageRefresh"));
    m_refresh->setAccessibleName(L("刷新"));
    m_refresh->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), ink(&Ink::text), 14));
    // The button only asks the loader; new numbers arrive through `changed` and `rebuild`.
    connect(m_refresh, &QAbstractButton::clicked, m_loader, &UsageLoader::refreshNow);
    footer->addWidget(m_refresh);
    section->addLayout(footer);
    fields()->addLayout(section);
    fields()->addStretch(1);

    auto *done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    done->setObjectName(QStringLiteral("usageDone"));
    done->setAccessibleName(L("完成"));
    done->setShortcut(QKeySequence(Qt::Key_Return));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(done);

    // Every loader change rebuilds the whole sheet from the loader's current values.
    connect(m_loader, &UsageLoader::changed, this, &UsageSheet::rebuild);
    m_presence = new WindowPresence(this);
    connect(m_presence, &WindowPresence::inFrontChanged, m_loader, &UsageLoader::setActive);
    // Built once now so the sheet shows a status before the first load finishes.
    rebuild();
}

UsageSheet::~UsageSheet()
{
    // The presence is deleted here, before the loader and other children go in the base
    // destructor.
    delete m_presence;
    m_presence = nullptr;
}

void UsageSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // Activity is set from the current front state on show, not only when it changes later.
    m_loader->setActive(WindowPresence::isInFront(this));
}

void UsageSheet::refresh()
{
    KitSheet::refresh();
    // Called first from the frame's own constructor, before the rows exist.
    if (!m_loader || !m_box)
        return;
    // Colours are re-applied from the current ink, then the rows are rebuilt so their colours
    // follow as well.
    paint::setTextColor(m_planLabel, ink(&Ink::text));
    paint::setTextColor(m_heading, ink(&Ink::muted));
    paint::setTextColor(m_checked, ink(&Ink::muted));
    rebuild();
}

void UsageSheet::rebuild()
{
    const QString plan = m_loader->plan();
    m_plan->setText(plan);
    m_planRow->setAccessibleName(L("套餐") + QStringLiteral(" ") + plan);
    // Empties the box: each row widget is deleted later and each layout item at once, so the box
    // is empty before refilling.
    while (QLayoutItem *item = m_box->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto &usage = m_loader->usage();
    // Rows with numbers need usage that has them; otherwise one status row covers errors, empty
    // usage and loading.
    if (usage && usage->hasNumbers())
        fillList(*usage);
    else
        fillStatus();
    // The "最近查询" time shows only once some usage has been read.
    m_checked->setVisible(usage.has_value());
    if (usage)
        m_checked->setText(L("最近查询 ") + shortTime(usage->checkedAt));
    // Refresh is disabled while a load runs.
    m_refresh->setEnabled(!m_loader->loading());
}

void UsageSheet::fillList(const AccountUsage &usage)
{
    QWidget *content = m_box->parentWidget();
    // `first` puts dividers only between rows: two windows and one balance give window, divider,
    // window, divider, balance.
    bool first = true;
    for (const AccountUsage::Window &window : usage.windows) {
        if (!first)
            m_box->addWidget(divider(content));
        m_box->addWidget(windowRow(window, content));
        first = false;
    }
    if (usage.balances) {
        for (const AccountUsage::Balance &balance : *usage.balances) {
            if (!first)
                m_box->addWidget(divider(content));
            m_box->addWidget(balanceRow(balance, content));
            first = false;
        }
        // The loader's message is shown only inside the balances branch, under the balance rows.
        if (usage.message) {
            QLabel *note = usageText(Translator::shared().text(*usage.message), TextRole::Kind::metadata,
                                     &Ink::muted, content);
            note->setObjectName(QStringLiteral("usageMessage"));
            note->setContentsMargins(16, 0, 16, 14);
            m_box->addWidget(note);
        }
    }
    // An error is appended under the rows even when older numbers are still shown.
    if (const auto &error = m_loader->error()) {
        auto *line = new ErrorLine(*error, FriendlyError::wording(), content);
        line->setObjectName(QStringLiteral("usageError"));
        line->setContentsMargins(16, 0, 16, 14);
        m_box->addWidget(line);
    }
}

void UsageSheet::fillStatus()
{
    QWidget *content = m_box->parentWidget();
    auto *row = new QWidget(content);
    row->setMinimumHeight(64);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(10);
    // The status row prefers the error, then the loader's status text for usage without numbers,
    // and otherwise a spinner while nothing has been read yet.
    if (const auto &error = m_loader->error()) {
        auto *errorLine = new ErrorLine(*error, FriendlyError::wording(), row);
        errorLine->setObjectName(QStringLiteral("usageError"));
        line->addWidget(errorLine, 1);
    } else if (const auto &usage = m_loader->usage()) {
        const usagerules::StatusRow status = usagerules::statusRow(*usage, m_loader->engineName());
        auto *icon = new PlainLabel(row);
        icon->setPixmap(Symbols::pixmap(status.symbol, ink(&Ink::muted), 18, devicePixelRatioF()));
        line->addWidget(icon);
        QLabel *text = usageText(status.text, TextRole::Kind::preview, &Ink::muted, row);
        text->setObjectName(QStringLiteral("usageEmpty"));
        line->addWidget(text, 1);
    } else {
        line->addWidget(new SpinningRing(14, row));
        QLabel *text = inkLabel(L("正在读取 CLI 用量"), TextRole::Kind::preview, &Ink::muted, row);
        text->setObjectName(QStringLiteral("usageReading"));
        line->addWidget(text);
        line->addStretch(1);
    }
    m_box->addWidget(row);
}
