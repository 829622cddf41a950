/*
 * Hands parsing to the one shared HostDateParser.
 */
#include "model/FocusDate.h"

#include "text/Dates.h"

std::optional<QDateTime> parseFocusDate(const QString &text)
{
    return HostDateParser::shared().parse(text);
}
