/*
 * Shows a host error's message in the current language and tells missing-session and missing-job
 * replies apart, first by HTTP status and otherwise by the message text.
 */
#include "model/HostError.h"

#include "text/Localization.h"

QString HostError::errorDescription() const
{
    return Translator::shared().text(message());
}

bool HostError::isSessionNotFound() const
{
    // Any 404 answers yes for both checks, so a 404 alone cannot tell a missing session from a
    // missing job.
    if (m_statusCode == 404)
        return true;
    static const QString source = QStringLiteral("没有这条会话");
    return message() == source || message() == L("没有这条会话");
}

bool HostError::isJobNotFound() const
{
    if (m_statusCode == 404)
        return true;
    // The stand-in host's words, and those of hosts that answer in English.
    static const QString source = QStringLiteral("任务不存在");
    const QString lowered = message().toLower();
    return message() == source || lowered.contains(u"unknown job") || lowered.contains(u"job not found") ||
           lowered.contains(u"no such job");
}
