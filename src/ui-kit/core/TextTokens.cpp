/*
 * Gives the base point size of each text role as a plain number, before scaling and size steps.
 */
#include "ui-kit/core/TextTokens.h"

double textRoleSize(TextRoleKind kind, int level)
{
    switch (kind) {
    case TextRoleKind::heading:
        // Level 1 is 18.5, level 2 is 17 and any other level, 0 included, is 16; a value outside
        // the enum falls through to the 15 below.
        return level == 1 ? 18.5 : level == 2 ? 17 : 16;
    case TextRoleKind::project:
    case TextRoleKind::session:
        return 13.5;
    case TextRoleKind::preview:
    case TextRoleKind::author:
    case TextRoleKind::control:
        return 12.5;
    case TextRoleKind::section:
    case TextRoleKind::metadata:
        return 12;
    case TextRoleKind::body:
        return 15;
    case TextRoleKind::reply:
        return 16;
    case TextRoleKind::code:
        return 13;
    }
    return 15;
}
