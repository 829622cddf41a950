#pragma once

#include "ui-kit/Typography.h"

#include <QFont>

// Fonts of the kit: every text takes its font from here, in the chosen
// typeface and size step. Sizes are in points of the design (one point is
// one logical pixel on screen).
namespace fonts {
// Registers the reading font files shipped as resources, once per process.
void preload();
// Registers them now when the look draws with the reading typeface. With the
// system's, the first font that asks for the reading typeface registers it
// (a choice in the settings): a start need not read the files, nor keep
// them in memory.
void preloadIfChosen();
// True when the reading font is available after registration.
bool registered();
// The family the reading typeface draws with.
QString readingFamily();

// A font for a typeface: the reading font for `googleSans` in the default
// design when it is registered; the system font otherwise.
QFont font(ReadingTypeface typeface, const FontSpec &spec);
// The native reading font at a size and weight, built once per size and
// weight-axis value and served from a cache afterwards.
const QFont &googleSans(double size, FontWeight weight);
QFont native(ReadingTypeface typeface, double size, FontWeight weight = FontWeight::regular);
QFont::Weight nativeWeight(FontWeight weight);

// The shared font modifier, with the shared look's typeface and size step.
QFont styledFont(TextStyle style, std::optional<FontWeight> weight = std::nullopt,
                FontDesign design = FontDesign::standard);
QFont styledFont(double size, FontWeight weight = FontWeight::regular,
                FontDesign design = FontDesign::standard);
// The font of a text role.
QFont textRoleFont(const TextRole &role);
QFont textRoleFont(TextRole::Kind kind);

// The family of monospaced text: the first installed one among the
// desktop's fixed font and the usual monospaced families whose letters all
// advance alike ("i" as far as "M"). The font's fixed-pitch flag is not
// trusted: some monospaced families report none. Chosen once per process.
QString monospaceFamily();
// The font of all monospaced text (inline code, code blocks, monospaced
// fields) at a design size: the one place that picks its family.
QFont monospace(double size, FontWeight weight = FontWeight::regular);

// Logical pixels of a design size (fonts are sized in pixels-per-point 1).
void setDesignSize(QFont &font, double size);
} // namespace fonts
