/*
 * Builds the sheet from its registered factory, or returns null when none is registered.
 */
#include "window/WindowScreens.h"

QWidget *WindowScreens::build(SheetKind sheet, const SheetContext &context) const
{
    const Sheet factory = sheets.value(sheet);
    return factory ? factory(context) : nullptr;
}
