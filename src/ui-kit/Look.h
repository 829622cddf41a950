#pragma once

#include "ui-kit/Appearance.h"
#include "ui-kit/Ink.h"
#include "ui-kit/Typography.h"

#include <QObject>
#include <QWidget>
#include <optional>

class SystemTheme;

// The look every window draws with: the palette of the chosen appearance and
// brand, light or dark, the typeface and the size step. It follows the
// preferences, so a change made anywhere (a menu, a restored backup) repaints
// every open window at once. It reads the shared preferences and hears the
// changes of the store that is shared when it is made. Its "system"
// appearance follows a system theme: its own, read from the desktop when it
// is made, or one it is given.
class Look final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Look)
public:
    explicit Look(QObject *parent = nullptr);
    // `theme` must outlive the look.
    explicit Look(SystemTheme &theme, QObject *parent = nullptr);
    ~Look() override;

    static Look &shared();
    // Replaces the instance shared() returns; the caller keeps ownership.
    static Look *setShared(Look *look);

    Appearance appearance() const { return m_appearance; }
    Brand brand() const { return m_brand; }
    ReadingTypeface typeface() const { return m_typeface; }
    ReadingSize fontSize() const { return m_fontSize; }
    const Ink &ink() const { return m_ink; }
    // Whether colours resolve to their dark values now.
    bool dark() const;
    bool reduceMotion() const { return m_reduceMotion; }
    // The system's text-size setting as a factor (1 here: the desktop sets
    // font sizes, not a separate text-size scale).
    double textScale() const { return 1.0; }

    QColor color(const InkColor &color) const { return color.resolve(dark()); }
    QColor color(InkColor Ink::*field) const { return (m_ink.*field).resolve(dark()); }

    void setReduceMotion(bool reduce);

    // Gives the application's standard widgets (menus, text inputs, scroll
    // bars) colours of the palette.
    QPalette widgetPalette() const;

signals:
    // The palette, the appearance, the fonts or the language changed.
    void changed();

private:
    // Loads the preferences and follows them, the theme and the language.
    void follow();
    void reload();
    Appearance m_appearance = Appearance::system;
    Brand m_brand = Brand::prismAurora;
    ReadingTypeface m_typeface = ReadingTypeface::system;
    ReadingSize m_fontSize = ReadingSize::standard;
    Ink m_ink;
    SystemTheme *m_theme;
    bool m_reduceMotion = false;
    bool m_loadedBrand = false;
};

// A colour of the current look, its own opacity scaled by `opacity`.
QColor ink(InkColor Ink::*field, double opacity = 1.0);

// A widget of the kit: it re-applies its look and texts in refresh() whenever
// the look or the language changes.
class KitWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KitWidget(QWidget *parent = nullptr);

protected:
    // Re-reads palette, fonts and texts; the default repaints.
    virtual void refresh() { update(); }
    const Look &look() const { return Look::shared(); }
    QColor color(InkColor Ink::*field) const { return Look::shared().color(field); }
};
