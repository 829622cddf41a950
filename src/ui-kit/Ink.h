#pragma once

#include "model/BackupHealth.h"
#include "ui-kit/Appearance.h"
#include "ui-kit/core/InkTokens.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QRectF>
#include <utility>

// A colour with a light and a dark value, resolved when it is drawn.
struct InkColor
{
    QColor light;
    QColor dark;
    QColor resolve(bool darkAppearance) const { return darkAppearance ? dark : light; }
    InkColor withAlpha(double alpha) const;
    bool operator==(const InkColor &) const = default;
};

// The palette every view draws with; one per appearance flavour (plain or
// warm) and brand, built once.
struct Ink
{
    InkColor paper, surface, composer, text, muted, line, accent, pinAction, sidebar, page, selected, border,
        orange, brand, onBrand, danger, dangerSoft, success, successSoft, warning, warningSoft, quietSoft,
        codeBackground, inlineCode;
    QList<InkColor> spectrum;

    static const Ink &standard();
    static Ink palette(bool warm, Brand brand);
    static Ink palette(Appearance appearance, Brand brand)
    {
        return palette(appearance::isWarm(appearance), brand);
    }
    // The keys of the palette cache ("false-prismAurora", ...).
    static QStringList cacheKeys();

    // The member of the palette a role names.
    static InkColor Ink::*field(InkRole role);

    static InkColor adaptive(quint32 light, quint32 dark);
    // Green through amber to red as a usage fraction rises (clamped to 0...1).
    static InkColor usageTint(double fraction);

    InkColor primary() const { return text; }
    InkColor onPrimary() const { return paper; }
    InkColor raised() const { return composer; }
    InkColor send() const { return text; }
    InkColor onSend() const { return paper; }
    InkColor sendIdle() const { return text.withAlpha(0.12); }
    InkColor onSendIdle() const { return text.withAlpha(0.38); }
    InkColor live() const { return text; }
    InkColor linkUnderline() const { return muted.withAlpha(0.5); }
    // The brand colour, or a gradient through the spectrum from the top
    // leading to the bottom trailing corner of `rect`.
    QBrush brandFill(bool dark, const QRectF &rect) const;
    bool brandFillIsGradient() const { return spectrum.size() >= 2; }

    // Background and foreground of a tone.
    std::pair<InkColor, InkColor> colors(Tone tone) const;

private:
    Ink(bool warm, Brand brand);
};

// The light/dark indicator of the preference backup's health.
QColor indicatorColor(BackupHealth health);
