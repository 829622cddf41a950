/*
 * Shows either one prose section or one code block as read-only, selectable text whose height
 * follows its width. `setProse` and `setCode` record the content and call `apply`, which rebuilds
 * the document only when the content hash or the style key has changed and also reruns when the
 * look changes. `sizeThatFits` measures the composed text at a width and remembers the last
 * answer; `heightForWidth` and `sizeHint` give that to layouts. Clicked links go through `route`,
 * and the context menu adds opening in the browser and quoting the selection.
 */
#include "transcript/NativeReadingText.h"

#include "text/Localization.h"
#include "transcript/ReadingBrowser.h"
#include "transcript/core/ReadingResource.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <cmath>

using Block = TranscriptMarkdown::Block;

namespace nativereadingtext {
// The scheme is compared in lower case. A link with no scheme, such as a relative path, is not
// ignored; a scheme outside the list, such as "javascript", is. Ctrl-clicking a web address goes
// to the browser, and everything else is opened through the callbacks.
LinkRoute route(const QUrl &url, bool controlHeld)
{
    const QString scheme = url.scheme().toLower();
    static const QStringList allowed{QStringLiteral("https"), QStringLiteral("http"),
                                     QStringLiteral("file"),  QStringLiteral("razedufile"),
                                     QStringLiteral("tel"),   QStringLiteral("mailto")};
    if (!scheme.isEmpty() && !allowed.contains(scheme))
        return LinkRoute::ignore;
    if (controlHeld && ReadingResource::website(url.toString(QUrl::FullyEncoded)))
        return LinkRoute::browser;
    return LinkRoute::open;
}

bool reusesMeasurement(double measuredWidth, double proposedWidth, double measuredHeight)
{
    // The last measurement counts only if the widths differ by under a quarter pixel and its
    // height is positive; the starting width of -1 and empty size never match.
    return std::abs(measuredWidth - proposedWidth) < 0.25 && measuredHeight > 0;
}
} // namespace nativereadingtext

void openTranscriptLink(const QUrl &url, const ReaderActions &actions)
{
    // The modifier state is read when the link is handled, not from the click event.
    const bool control = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    switch (nativereadingtext::route(url, control)) {
    case nativereadingtext::LinkRoute::ignore:
        return;
    case nativereadingtext::LinkRoute::browser:
        ReadingBrowser::open(url, actions.openWithSystem);
        return;
    case nativereadingtext::LinkRoute::open:
        // A record with no `open` callback drops the link.
        if (actions.open)
            actions.open(url.toString());
        return;
    }
}

NativeReadingText::NativeReadingText(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("nativeReadingText"));
    setReadOnly(true);
    // Link following is turned off so every click reaches `anchorClicked` and passes through the
    // routing above.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // Scroll bars stay off because the widget is sized to its whole text.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed vertical policy with height-for-width, so layouts ask `heightForWidth` instead of
    // stretching.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(L("消息文本"));

    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { openTranscriptLink(url, m_actions); });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_actions.selection)
            m_actions.selection(textCursor().hasSelection());
    });
    // A change of look can change colours and typeface, which are part of the style key, so
    // `apply` runs again.
    connect(&Look::shared(), &Look::changed, this, [this] { apply(); });
    applyPalette();
}

void NativeReadingText::setProse(std::span<const Block> blocks, quint64 contentHash, double size,
                                 double fontSizeDelta, TextLayoutCache::HeadingSize headingSize, bool hugging,
                                 ReaderActions actions)
{
    m_kind = Kind::prose;
    m_actions = std::move(actions);
    m_headingSize = std::move(headingSize);
    m_size = size;
    m_fontSizeDelta = fontSizeDelta;
    m_hugging = hugging;
    // Blocks are copied only when no signature exists yet or the hash differs; equal hashes are
    // taken to mean equal blocks.
    if (!m_signature || m_signature->contentHash != contentHash)
        m_blocks = QList<Block>(blocks.begin(), blocks.end());
    m_contentHash = contentHash;
    apply();
}

void NativeReadingText::setCode(const AttributedText &code, quint64 contentHash, double size,
                                ReaderActions actions)
{
    m_kind = Kind::code;
    m_actions = std::move(actions);
    m_code = code;
    m_contentHash = contentHash;
    m_size = size;
    // Code keeps its own size: no font delta and no hugging.
    m_fontSizeDelta = 0;
    m_hugging = false;
    apply();
}

void NativeReadingText::applyPalette()
{
    const Look &look = Look::shared();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color(&Ink::text));
    // The selection colour is the accent lightened in light mode and darkened in dark mode.
    palette.setColor(QPalette::Highlight, look.color(&Ink::accent).lighter(look.dark() ? 70 : 160));
    palette.setColor(QPalette::HighlightedText, look.color(&Ink::text));
    setPalette(palette);
}

void NativeReadingText::apply()
{
    // Nothing is drawn until `setProse` or `setCode` has run.
    if (m_kind == Kind::none)
        return;
    applyPalette();
    const Look &look = Look::shared();
    const Ink &ink = look.ink();
    const bool dark = look.dark();
    const TextLayoutCache::ResolvedColors colors(ink.text.resolve(dark), ink.muted.resolve(dark),
                                                 ink.composer.resolve(dark), ink.inlineCode.resolve(dark),
                                                 ink.linkUnderline().resolve(dark));
    const TextLayoutCache::StyleKey key(m_size, m_fontSizeDelta, dark, colors.fingerprint, look.typeface(),
                                        m_hugging, m_kind == Kind::code);
    const Signature next{m_contentHash, key};
    // The same content with the same style leaves the document and its measurement as they are.
    if (m_signature && *m_signature == next)
        return;
    m_signature = next;
    m_measuredWidth = -1;
    m_measuredSize = QSizeF();
    // `compositions()` exposes this count, so a caller can see how often the text was rebuilt.
    ++m_compositions;

    if (m_kind == Kind::prose) {
        m_composed =
            *TextLayoutCache::composedProse(m_blocks, m_contentHash, m_size, m_headingSize, key, colors);
    } else {
        // Code is drawn in one colour, as written; it is not cached.
        const QFont font = fonts::monospace(m_size);
        ComposedParagraph p;
        p.text = m_code.string();
        // Newlines become line separators so the code stays one paragraph broken into lines.
        p.text.replace(u'\n', QChar::LineSeparator);
        p.font = font;
        p.lineSpacing = 3;
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(colors.text);
        if (!p.text.isEmpty())
            p.formats.append({0, int(p.text.size()), format});
        m_composed = ComposedProse{{p}};
    }
    // Filling replaces the document, so the cursor is restored and clamped; `characterCount()`
    // includes the final separator, so the last valid position is count minus one.
    const int position = textCursor().position();
    m_composed.fill(*document());
    if (m_kind == Kind::code)
        setLineWrapMode(QTextEdit::WidgetWidth);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    updateGeometry();
}

std::optional<QSizeF> NativeReadingText::sizeThatFits(double width)
{
    // The negated test also rejects NaN.
    if (!(width > 0) || !std::isfinite(width))
        return std::nullopt;
    // Repeated layout passes at the same width reuse the stored size instead of measuring again.
    if (nativereadingtext::reusesMeasurement(m_measuredWidth, width, m_measuredSize.height()))
        return m_measuredSize;
    if (!m_signature)
        return std::nullopt;
    const QSizeF size =
        TextLayoutCache::measure(m_composed, m_signature->contentHash, m_signature->styleKey, width, m_size);
    m_measuredWidth = width;
    m_measuredSize = size;
    return size;
}

int NativeReadingText::heightForWidth(int width) const
{
    // Measuring updates the stored measurement, hence the cast. Without a usable size, the height
    // falls back to one font size rounded up.
    auto *self = const_cast<NativeReadingText *>(this);
    if (auto size = self->sizeThatFits(width))
        return int(std::ceil(size->height()));
    return int(std::ceil(m_size));
}

QSize NativeReadingText::sizeHint() const
{
    auto *self = const_cast<NativeReadingText *>(this);
    // A hugging text, or one not yet given a width, is measured at 720.
    const int width = this->width() > 0 && !m_hugging ? this->width() : 720;
    if (auto size = self->sizeThatFits(width))
        return QSize(int(std::ceil(size->width())), int(std::ceil(size->height())));
    return QSize(width, int(std::ceil(m_size)));
}

QSize NativeReadingText::minimumSizeHint() const
{
    // The height follows the width (heightForWidth); a narrow first width
    // must not become a floor for the layout.
    return QSize(0, int(std::ceil(m_size)));
}

void NativeReadingText::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // Asks the layout to run again when the new width calls for a different height than the widget
    // has.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void NativeReadingText::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
}

QMenu *NativeReadingText::contextMenuAt(const QPoint &position)
{
    // Falls back to an empty menu when the standard one is missing.
    QMenu *menu = createStandardContextMenu(position);
    if (!menu)
        menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("readingTextMenu"));
    const QString anchor = anchorAt(position);
    if (!anchor.isEmpty()) {
        const QUrl url(anchor);
        if (ReadingResource::website(url.toString(QUrl::FullyEncoded))) {
            auto *open = new QAction(L("在浏览器中打开"), menu);
            open->setObjectName(QStringLiteral("openInBrowser"));
            connect(open, &QAction::triggered, this,
                    [url, opener = m_actions.openWithSystem] { ReadingBrowser::open(url, opener); });
            // The browser action goes at the top of the menu; `value(0)` is null for an empty
            // menu, and then the action is simply added.
            menu->insertAction(menu->actions().value(0), open);
        }
    }
    if (textCursor().hasSelection()) {
        menu->addSeparator();
        auto *quote = new QAction(L("引用所选内容"), menu);
        quote->setObjectName(QStringLiteral("quoteSelection"));
        connect(quote, &QAction::triggered, this, &NativeReadingText::quoteSelection);
        menu->addAction(quote);
    }
    return menu;
}

void NativeReadingText::quoteSelection()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || !m_actions.quote)
        return;
    QString text = cursor.selectedText();
    // `selectedText` marks breaks with Unicode separators; they become plain newlines before
    // quoting.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    m_actions.quote(text);
}

void NativeReadingText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenuAt(event->pos());
    // The menu deletes itself when closed, and `popup` does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
