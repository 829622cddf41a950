/*
 * Builds a sheet's screen through its registered factory, else returns null.
 */
#include "app/DesktopScreens.h"

QWidget *DesktopScreens::build(DesktopSheet sheet, const DesktopSheetContext &context) const
{
    const Sheet factory = sheets.value(sheet);
    return factory ? factory(context) : nullptr;
}
