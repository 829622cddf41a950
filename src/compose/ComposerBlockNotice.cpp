/*
 * Turns a ComposerBlock into the warning line shown above the composer. The composerblock
 * functions pick a title and a detail text from the block's kind, and decide whether the account
 * link shows. The widget builds its row once in the constructor (symbol, a column of title and
 * detail, and a flat link button), then fills every text, font, colour and visibility in refresh.
 * Because of that, construction, setBlock and a later refresh all take the same path.
 * stopRingStyle sits alongside it and only describes the arc used while a stop is pending.
 */
#include "compose/ComposerBlockNotice.h"

#include "model/EngineStyle.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace composerblock {
QString title(const ComposerBlock &block)
{
    // signedOut and engineMissing return their own texts. noAccount breaks out to the shared text
    // after the switch, as does any kind value the switch does not name, so a string is always
    // returned.
    switch (block.kind) {
    case ComposerBlock::Kind::signedOut:
        return L("此账号还没登录");
    case ComposerBlock::Kind::engineMissing:
        return L("没有找到 {0} CLI", EngineStyle(block.engine).name);
    case ComposerBlock::Kind::noAccount:
        break;
    }
    return L("还没有读到主机账号");
}

QString detail(const ComposerBlock &block)
{
    // This has the same layout as title: noAccount and any unnamed kind reach the closing return.
    switch (block.kind) {
    case ComposerBlock::Kind::signedOut:
        return L("请在电脑上打开「管理本机 CLI 账号」登录，或切换账号。");
    case ComposerBlock::Kind::engineMissing:
        return L("请先在电脑上安装，再回来重试。");
    case ComposerBlock::Kind::noAccount:
        break;
    }
    return L("请确认电脑已开机并运行 Razedu CLI，连上后即可发送。");
}

bool showsAccountButton(const ComposerBlock &block, bool hasAccounts)
{
    // For example, a signedOut block with a callback shows the link. The same block with an empty
    // callback, or a noAccount block with one, hides it.
    return hasAccounts && block.kind != ComposerBlock::Kind::noAccount;
}
} // namespace composerblock

ComposerBlockNotice::ComposerBlockNotice(ComposerBlock block, std::function<void()> onAccounts,
                                         QWidget *parent)
    : KitWidget(parent), m_block(std::move(block)), m_onAccounts(std::move(onAccounts)),
      m_symbol(new PlainLabel(this)), m_title(new PlainLabel(this)), m_detail(new PlainLabel(this)),
      m_accounts(new QPushButton(this))
{
    setObjectName(QStringLiteral("composerBlockedNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    // The fixed box holds the 13-pixel symbol that refresh draws.
    m_symbol->setFixedSize(13, 14);
    m_symbol->setAlignment(Qt::AlignBottom);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    m_title->setObjectName(QStringLiteral("composerBlockedTitle"));
    m_detail->setObjectName(QStringLiteral("composerBlockedDetail"));
    m_detail->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    row->addSpacing(6);
    m_accounts->setObjectName(QStringLiteral("composerBlockedAccounts"));
    m_accounts->setFlat(true);
    m_accounts->setCursor(Qt::PointingHandCursor);
    m_accounts->setMinimumHeight(32);
    // The callback is read at click time rather than captured, so setBlock can swap the action
    // without reconnecting. An empty callback makes the click do nothing.
    connect(m_accounts, &QPushButton::clicked, this, [this] {
        if (m_onAccounts)
            m_onAccounts();
    });
    row->addWidget(m_accounts, 0, Qt::AlignTop);
    // No texts are set here; refresh is the one place they are filled.
    refresh();
}

void ComposerBlockNotice::setBlock(const ComposerBlock &block, std::function<void()> onAccounts)
{
    // Both the block and the callback are replaced, and refresh then works out the texts and the
    // button's visibility again.
    m_block = block;
    m_onAccounts = std::move(onAccounts);
    refresh();
}

void ComposerBlockNotice::refresh()
{
    // The shared look is read on every call, so running refresh after a look change recolours the
    // symbol, the texts and the link.
    const Look &look = Look::shared();
    m_symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("exclamationmark.circle"), look.color(&Ink::warning), 13));
    m_title->setText(composerblock::title(m_block));
    m_title->setFont(fonts::styledFont(TextStyle::footnote, FontWeight::medium));
    paint::setTextColor(m_title, look.color(&Ink::text));
    m_detail->setText(composerblock::detail(m_block));
    m_detail->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    paint::setTextColor(m_detail, look.color(&Ink::muted));
    // The accessible name and description copy the visible title and detail, so they follow each
    // new block.
    setAccessibleName(m_title->text());
    setAccessibleDescription(m_detail->text());
    m_accounts->setText(L("账号设置"));
    m_accounts->setAccessibleName(m_accounts->text());
    QFont font = fonts::styledFont(TextStyle::footnote, FontWeight::medium);
    font.setUnderline(true);
    m_accounts->setFont(font);
    // The text colour is baked into the stylesheet as a hex ARGB string, so the sheet is rebuilt
    // on each refresh to follow the look.
    m_accounts->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                       "text-decoration: underline; padding: 0 2px; }")
            .arg(look.color(&Ink::text).name(QColor::HexArgb)));
    // The presence of a callback stands for having somewhere to go. The link shows only with one,
    // and never for a noAccount block.
    m_accounts->setVisible(composerblock::showsAccountButton(m_block, bool(m_onAccounts)));
    update();
}

RingStyle stopRingStyle()
{
    RingStyle style;
    style.inset = 1;
    style.ink = &Ink::paper;
    style.arcOpacity = 0.9;
    style.trackOpacity = 0;
    // From the trailing side, a third of the way round, turning clockwise.
    style.origin = 0;
    // -0.3 × 360 gives a sweep of -108 degrees from origin 0, and a track opacity of 0 leaves only
    // the arc visible.
    style.sweep = -0.3 * 360;
    return style;
}
