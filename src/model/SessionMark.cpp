/*
 * Maps colour marks to the raw text stored for them and back through one table, and gives each
 * mark its localized name.
 */
#include "model/SessionMark.h"

#include "platform/RawValues.h"
#include "text/Localization.h"

namespace sessionmark {

namespace {
constexpr auto kRawValues = rawvalues::table<SessionMark>({
    {SessionMark::red, u"red"},
    {SessionMark::orange, u"orange"},
    {SessionMark::yellow, u"yellow"},
    {SessionMark::green, u"green"},
    {SessionMark::blue, u"blue"},
});
// Fails the build when a case of allCases has no raw value in the table.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(SessionMark mark)
{
    return rawvalues::rawValue(kRawValues, mark);
}

std::optional<SessionMark> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(SessionMark mark)
{
    switch (mark) {
    case SessionMark::red:
        return L("红色");
    case SessionMark::orange:
        return L("橙色");
    case SessionMark::yellow:
        return L("黄色");
    case SessionMark::green:
        return L("绿色");
    case SessionMark::blue:
        return L("蓝色");
    }
    // Reached only by a value outside the five cases, and yields an empty title.
    return {};
}

} // namespace sessionmark
