/*
 * Keeps the process's current look. It reads appearance, brand, typeface and size from the stored
 * preferences, turns them into an Ink palette, and emits changed when those preferences, the
 * system theme or the language change. Only the look installed as shared pushes its palette to
 * QApplication and updates the icon. KitWidget and ink() read from whichever look is shared when
 * they are called.
 */
#include "ui-kit/Look.h"

#include "platform/Defaults.h"
#include "platform/SharedInstance.h"
#include "text/Localization.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/SystemTheme.h"

#include <QApplication>
#include <QPalette>

namespace {
// A new look whenever none is installed (the one before went with the
// application object that owned it).
Look &applicationLook()
{
    // Owned by the application object. The destructor tells g_shared to forget it when the
    // application deletes it.
    return *new Look(QCoreApplication::instance());
}

// constinit forces static initialisation, so the holder exists before any dynamic initialiser
// could call shared().
constinit SharedInstance<Look> g_shared(&applicationLook);
} // namespace

Look::Look(QObject *parent)
    : QObject(parent), m_ink(Ink::standard()),
      m_theme(new SystemTheme(SystemTheme::desktopPrefersDark(), this))
{
    follow();
}

Look::Look(SystemTheme &theme, QObject *parent) : QObject(parent), m_ink(Ink::standard()), m_theme(&theme)
{
    follow();
}

void Look::follow()
{
    // Reloads before connecting, so the values are in place before any signal can arrive.
    reload();
    connect(m_theme, &SystemTheme::changed, this, &Look::reload);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        // Only the four keys this look reads trigger a reload; writes to other preferences are
        // ignored.
        if (key == appearance::storageKey || key == brand::storageKey || key == readingtypeface::storageKey ||
            key == readingsize::storageKey)
            reload();
    });
    // reload() reads nothing that depends on the language; the signal lets listeners re-read their
    // texts.
    connect(&Translator::shared(), &Translator::languageChanged, this, &Look::changed);
}

Look::~Look()
{
    g_shared.forget(this);
}

Look &Look::shared()
{
    if (Look *installed = g_shared.installed())
        return *installed;
    // Only the shared look sets the application's palette and icon, so the
    // default loads its preferences again once it is installed.
    Look &made = g_shared.get();
    made.reload();
    return made;
}

Look *Look::setShared(Look *look)
{
    return g_shared.replace(look);
}

bool Look::dark() const
{
    switch (m_appearance) {
    case Appearance::system:
        // Only the system appearance asks the theme; warm counts as light.
        return m_theme->dark();
    case Appearance::light:
    case Appearance::warm:
        return false;
    case Appearance::dark:
        return true;
    }
    return false;
}

void Look::reload()
{
    m_appearance = appearance::stored();
    // Kept so a brand change can be detected below.
    const Brand previousBrand = m_brand;
    m_brand = brand::stored();
    m_typeface = readingtypeface::stored();
    m_fontSize = readingsize::stored();
    m_ink = Ink::palette(m_appearance, m_brand);
    // Skipped without a widget application, since setPalette needs QApplication, and for any look
    // that is not the installed one.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && g_shared.installed() == this) {
        QApplication::setPalette(widgetPalette());
        // The window icon follows every change of brand. The first icon is
        // the application's to set once its window has drawn: drawing it at
        // five sizes here would hold up that first frame.
        if (m_loadedBrand && previousBrand != m_brand)
            BrandArtwork::applyApplicationIcon(m_brand);
    }
    // Set after the check above, so the very first reload never sets the icon.
    m_loadedBrand = true;
    emit changed();
}

void Look::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit changed();
}

QPalette Look::widgetPalette() const
{
    QPalette palette;
    const bool d = dark();
    // All three colour groups get the same roles; the Disabled text roles are then overridden with
    // the muted colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, m_ink.paper.resolve(d));
        palette.setColor(group, QPalette::WindowText, m_ink.text.resolve(d));
        palette.setColor(group, QPalette::Base, m_ink.composer.resolve(d));
        palette.setColor(group, QPalette::AlternateBase, m_ink.surface.resolve(d));
        palette.setColor(group, QPalette::Text, m_ink.text.resolve(d));
        palette.setColor(group, QPalette::Button, m_ink.surface.resolve(d));
        palette.setColor(group, QPalette::ButtonText, m_ink.text.resolve(d));
        palette.setColor(group, QPalette::Highlight, m_ink.selected.resolve(d));
        palette.setColor(group, QPalette::HighlightedText, m_ink.text.resolve(d));
        palette.setColor(group, QPalette::PlaceholderText, m_ink.muted.resolve(d));
        palette.setColor(group, QPalette::ToolTipBase, m_ink.composer.resolve(d));
        palette.setColor(group, QPalette::ToolTipText, m_ink.text.resolve(d));
        palette.setColor(group, QPalette::Mid, m_ink.line.resolve(d));
        palette.setColor(group, QPalette::Light, m_ink.composer.resolve(d));
        palette.setColor(group, QPalette::Dark, m_ink.line.resolve(d));
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, m_ink.muted.resolve(d));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, m_ink.muted.resolve(d));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, m_ink.muted.resolve(d));
    return palette;
}

KitWidget::KitWidget(QWidget *parent) : QWidget(parent)
{
    // Through a lambda so the virtual refresh() of the final class runs.
    connect(&Look::shared(), &Look::changed, this, [this] { refresh(); });
}

QColor ink(InkColor Ink::*field, double opacity)
{
    QColor color = Look::shared().color(field);
    // Scales the colour's own alpha: a colour at 0.8 with opacity 0.5 ends at 0.4.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}
