#include "model/SessionMark.h"

#include "text/Localization.h"

namespace sessionmark {

QString rawValue(SessionMark mark)
{
    switch (mark) {
    case SessionMark::red:
        return QStringLiteral("red");
    case SessionMark::orange:
        return QStringLiteral("orange");
    case SessionMark::yellow:
        return QStringLiteral("yellow");
    case SessionMark::green:
        return QStringLiteral("green");
    case SessionMark::blue:
        return QStringLiteral("blue");
    }
    return {};
}

std::optional<SessionMark> fromRawValue(const QString &raw)
{
    for (SessionMark mark : allCases) {
        if (rawValue(mark) == raw)
            return mark;
    }
    return std::nullopt;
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
    return {};
}

} // namespace sessionmark
