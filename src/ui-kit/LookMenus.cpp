/*
 * Provides tool-button menus that each choose one stored look or language preference. LookMenu
 * owns the popup and rebuilds it as one exclusive, checkable action per item, marking the current
 * value. A chosen value is written to the shared Defaults and then passed to an optional callback.
 * Subclasses supply the items, label, icon and current value, and LanguageMenu writes through the
 * Translator instead. Menus rebuild on Look::changed, so a change made elsewhere moves the check
 * mark. BrandMark draws the current brand's artwork in the largest centred square.
 */
#include "ui-kit/LookMenus.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitImages.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>

LookMenu::LookMenu(const QString &identifier, const QString &preferenceKey, RecordEdit recordEdit,
                   bool wideLabel, QWidget *parent)
    : MenuButton(parent), m_key(preferenceKey), m_recordEdit(std::move(recordEdit)), m_wideLabel(wideLabel),
      m_menu(new QMenu(this))
{
    setObjectName(identifier);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    popupmenus::attach(this, m_menu);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    if (wideLabel)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The base constructor never calls rebuild(), because its virtual items() and labels would not
    // reach the subclass yet; each subclass constructor calls rebuild() itself.
    connect(&Look::shared(), &Look::changed, this, &LookMenu::rebuild);
}

QStringList LookMenu::rawValues() const
{
    QStringList raws;
    for (const Item &item : items())
        raws << item.raw;
    return raws;
}

void LookMenu::choose(const QString &raw)
{
    // Writes first, so that rebuild() reads the new value through currentRaw() and checks the
    // chosen item.
    write(raw);
    if (m_recordEdit)
        m_recordEdit(m_key, raw);
    rebuild();
}

void LookMenu::write(const QString &raw)
{
    Defaults::shared().set(m_key, raw);
}

void LookMenu::rebuild()
{
    m_menu->clear();
    auto *group = new QActionGroup(m_menu);
    group->setExclusive(true);
    // The section header repeats the button's label above the choices.
    m_menu->addSection(labelText());
    const QString now = currentRaw();
    for (const Item &item : items()) {
        QAction *action = m_menu->addAction(item.icon, item.title);
        action->setCheckable(true);
        // Only the item whose raw value equals the current one is checked; if none matches,
        // nothing is checked.
        action->setChecked(item.raw == now);
        action->setData(item.raw);
        // Gives each action a stable name built from the menu's name and the raw value, for
        // example "brandMenu-" followed by the value.
        action->setObjectName(objectName() + u'-' + item.raw);
        group->addAction(action);
        // Copied so each action's lambda keeps its own value after the loop moves on.
        const QString raw = item.raw;
        connect(action, &QAction::triggered, this, [this, raw] { choose(raw); });
    }
    setText(labelText());
    setIcon(labelIcon());
    setFont(fonts::styledFont(TextStyle::body));
    setAccessibleDescription(accessibilityValue());
    const Look &look = Look::shared();
    paint::setTextColor(this, look.color(&Ink::text));
    m_menu->setFont(fonts::styledFont(TextStyle::body));
    updateGeometry();
    update();
}

void LookMenu::setValueInset(int inset)
{
    m_valueInset = inset;
    updateGeometry();
    update();
}

QSize LookMenu::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int inset = m_wideLabel ? m_valueInset : 0;
    // Example: text 100 wide with no inset gives 16 icon + 8 gap + 100 + 16 padding = 140. The
    // height is at least 30.
    return QSize(16 + 8 + metrics.horizontalAdvance(text()) + 16 + inset,
                 std::max(30, metrics.height() + 12));
}

void LookMenu::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded surface fill shows only while hovered or pressed.
    if (isDown() || underMouse())
        paint::fill(painter, rect(), 7, look.color(&Ink::surface));
    const int side = 16;
    const qreal y = (height() - side) / 2.0;
    icon().paint(&painter, QRect(6, int(y), side, side));
    painter.setFont(font());
    painter.setPen(look.color(&Ink::text));
    const int inset = m_wideLabel ? m_valueInset : 0;
    // The text starts at x 30, after the 6-point margin, the 16-point icon and an 8-point gap. The
    // inset trims its right end.
    painter.drawText(QRectF(6 + side + 8, 0, width() - side - 14 - inset, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

AppearanceMenu::AppearanceMenu(RecordEdit recordEdit, bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("appearanceMenu"), appearance::storageKey, std::move(recordEdit), wideLabel,
               parent)
{
    rebuild();
}

QList<LookMenu::Item> AppearanceMenu::items() const
{
    QList<Item> list;
    for (Appearance appearance : appearance::allCases)
        list.append({appearance::rawValue(appearance), appearance::title(appearance), QIcon()});
    return list;
}

QString AppearanceMenu::labelText() const
{
    return L("外观");
}

QIcon AppearanceMenu::labelIcon() const
{
    return Symbols::icon(QStringLiteral("circle.lefthalf.filled"), Look::shared().color(&Ink::text));
}

QString AppearanceMenu::currentRaw() const
{
    return appearance::rawValue(appearance::stored());
}

BrandMenu::BrandMenu(RecordEdit recordEdit, bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("brandMenu"), brand::storageKey, std::move(recordEdit), wideLabel, parent)
{
    rebuild();
}

QList<LookMenu::Item> BrandMenu::items() const
{
    QList<Item> list;
    // Only the offered brands are listed, each with its artwork as the icon.
    for (Brand brand : brand::offered)
        list.append({brand::rawValue(brand), brand::title(brand), BrandArtwork::menuIcon(brand)});
    return list;
}

QString BrandMenu::labelText() const
{
    return L("品牌图标");
}

QIcon BrandMenu::labelIcon() const
{
    // The button shows the stored brand's artwork rather than a symbol.
    return BrandArtwork::menuIcon(brand::stored());
}

QString BrandMenu::currentRaw() const
{
    return brand::rawValue(brand::stored());
}

QString BrandMenu::accessibilityValue() const
{
    return brand::title(brand::stored());
}

LanguageMenu::LanguageMenu(RecordEdit recordEdit, bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("languageMenu"), QStringLiteral("app.language"), std::move(recordEdit),
               wideLabel, parent)
{
    rebuild();
}

QList<LookMenu::Item> LanguageMenu::items() const
{
    QList<Item> list;
    for (Language language : language::allCases)
        list.append({language::rawValue(language), language::title(language), QIcon()});
    return list;
}

QString LanguageMenu::labelText() const
{
    return L("语言");
}

QIcon LanguageMenu::labelIcon() const
{
    return Symbols::icon(QStringLiteral("globe"), Look::shared().color(&Ink::text));
}

QString LanguageMenu::currentRaw() const
{
    return language::rawValue(Translator::shared().language());
}

void LanguageMenu::write(const QString &raw)
{
    // An unrecognised raw value is ignored; nothing goes to Defaults, since the translator holds
    // the language.
    if (const std::optional<Language> language = language::fromRawValue(raw))
        Translator::shared().setLanguage(*language);
}

TypefaceMenu::TypefaceMenu(RecordEdit recordEdit, bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("typefaceMenu"), readingtypeface::storageKey, std::move(recordEdit), wideLabel,
               parent)
{
    rebuild();
}

QList<LookMenu::Item> TypefaceMenu::items() const
{
    QList<Item> list;
    for (ReadingTypeface typeface : readingtypeface::allCases)
        list.append({readingtypeface::rawValue(typeface), readingtypeface::title(typeface), QIcon()});
    return list;
}

QString TypefaceMenu::labelText() const
{
    return L("字体");
}

QIcon TypefaceMenu::labelIcon() const
{
    return Symbols::icon(QStringLiteral("textformat"), Look::shared().color(&Ink::text));
}

QString TypefaceMenu::currentRaw() const
{
    return readingtypeface::rawValue(readingtypeface::stored());
}

QString TypefaceMenu::accessibilityValue() const
{
    return readingtypeface::title(readingtypeface::stored());
}

FontSizeMenu::FontSizeMenu(RecordEdit recordEdit, bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("fontSizeMenu"), readingsize::storageKey, std::move(recordEdit), wideLabel,
               parent)
{
    rebuild();
}

QList<LookMenu::Item> FontSizeMenu::items() const
{
    QList<Item> list;
    for (ReadingSize step : readingsize::allCases)
        list.append({readingsize::rawValue(step), readingsize::title(step), QIcon()});
    return list;
}

QString FontSizeMenu::labelText() const
{
    return L("字号");
}

QIcon FontSizeMenu::labelIcon() const
{
    return Symbols::icon(QStringLiteral("textformat.size"), Look::shared().color(&Ink::text));
}

QString FontSizeMenu::currentRaw() const
{
    return readingsize::rawValue(readingsize::stored());
}

QString FontSizeMenu::accessibilityValue() const
{
    return readingsize::title(readingsize::stored());
}

BrandMark::BrandMark(QWidget *parent) : QWidget(parent)
{
    // qOverload selects the argument-free update() among QWidget's overloads.
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Example: an 80×50 widget draws a 50-point image at (15, 0).
    const int side = std::min(width(), height());
    const QPixmap pixmap = BrandArtwork::image(Look::shared().brand(), side);
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), pixmap);
}
