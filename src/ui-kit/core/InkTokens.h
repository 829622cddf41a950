#pragma once

// Which colour of the palette something is drawn in. Rules that draw nothing
// choose one; the kit's palette (Ink) resolves it to a light and a dark
// colour of the current look.
enum class InkRole
{
    paper,
    surface,
    composer,
    text,
    muted,
    line,
    accent,
    pinAction,
    sidebar,
    page,
    selected,
    border,
    orange,
    brand,
    onBrand,
    danger,
    dangerSoft,
    success,
    successSoft,
    warning,
    warningSoft,
    quietSoft,
    codeBackground,
    inlineCode
};

// The tones of pills, banners and notices.
enum class Tone
{
    brand,
    danger,
    success,
    warning,
    quiet
};
