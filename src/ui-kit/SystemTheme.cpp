/*
 * Holds the dark-or-light flag and signals changed only when setDark flips it.
 */
#include "ui-kit/SystemTheme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

SystemTheme::SystemTheme(bool dark, QObject *parent) : QObject(parent), m_dark(dark) {}

SystemTheme::~SystemTheme() = default;

bool SystemTheme::desktopPrefersDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette system = QGuiApplication::palette();
    // Lightness runs from 0 to 255: a window colour of #2b2b2b, with lightness 43, reads as dark.
    return system.color(QPalette::Window).lightness() < 128;
}

void SystemTheme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}
