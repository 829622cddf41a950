#include "model/HostError.h"

#include "text/Localization.h"

QString HostError::errorDescription() const
{
    return Translator::shared().text(message());
}

bool HostError::isSessionNotFound() const
{
    if (m_statusCode == 404)
        return true;
    static const QString source = QStringLiteral("没有这条会话");
    return message() == source || message() == L("没有这条会话");
}
