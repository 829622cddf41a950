#include "model/FocusDate.h"

#include "ui-kit/localization/Dates.h"

std::optional<QDateTime> parseFocusDate(const QString &text)
{
    return DadevEzazParser::shared().parse(text);
}
