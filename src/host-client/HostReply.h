#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

// One HTTP answer of a host: status, header fields (names as sent) and body.
struct HostReply
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header field of that name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    }
};
