/*
 * Turns errors and raw error text into short localized wording for the user and decides whether a
 * failure may be tried again. message checks in a fixed order: a request the host may already
 * hold, host errors, decoding, network and relay errors, and otherwise sanitises the error's own
 * text. The exception_ptr overloads rethrow and dispatch to the std::exception ones, giving a
 * generic wording or a negative answer for null or non-standard exceptions. sanitize and
 * isRecoverableMessage match lower-cased text against fixed lists of English and Chinese
 * fragments, and wording bundles sanitize with lineSymbol.
 */
#include "feedback/FriendlyError.h"

#include "host-client/HostClientJobs.h"
#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "model/UnconfirmedHostError.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "relay/RelayError.h"
#include "text/Localization.h"

#include <QStringList>
#include <initializer_list>

namespace {
QString dataSyncing()
{
    return L("数据正在同步，请稍候再试");
}
QString serviceBusy()
{
    return L("服务正在响应，请稍候再试");
}
QString waitingForHost()
{
    return L("正在等待主机响应，请稍候");
}

// The needles must already be lower-case, since callers lower only the text searched.
bool containsAny(const QString &lowered, std::initializer_list<const char16_t *> needles)
{
    for (const char16_t *needle : needles)
        if (lowered.contains(QStringView(needle)))
            return true;
    return false;
}

// Statuses 500, 502, 503, 504, 408 and 429 count as busy; 501 and every other status do not.
bool isBusyStatus(const std::optional<int> &status)
{
    if (!status)
        return false;
    switch (*status) {
    case 500:
    case 502:
    case 503:
    case 504:
    case 408:
    case 429:
        return true;
    default:
        return false;
    }
}

// A UserError's message goes through the translator; any other error uses what() read as UTF-8.
QString description(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return Translator::shared().text(user->message());
    return QString::fromUtf8(error.what());
}
} // namespace

QString FriendlyError::message(const std::exception &error)
{
    // Checked first, so a request the host may have received is never reported as a plain failure.
    if (reachedHost(error))
        return sentAndSyncing();
    if (const auto *host = dynamic_cast<const HostError *>(&error)) {
        if (isBusyStatus(host->statusCode()))
            return serviceBusy();
        // A null description falls back to the message; an empty but non-null one is passed on,
        // and sanitize turns it into the generic wording.
        const QString described = host->errorDescription();
        return sanitize(described.isNull() ? host->message() : described);
    }
    if (dynamic_cast<const DecodingError *>(&error))
        return dataSyncing();
    if (dynamic_cast<const NetworkError *>(&error))
        return waitingForHost();
    // Relay errors of other kinds fall through to their own description.
    if (const auto *relay = dynamic_cast<const RelayError *>(&error)) {
        if (relay->kind() == RelayError::Kind::hostOffline || relay->kind() == RelayError::Kind::busy)
            return waitingForHost();
    }
    return sanitize(description(error));
}

QString FriendlyError::message(const std::exception_ptr &error)
{
    // A null pointer and a non-standard exception both end in the generic wording.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return message(e);
    } catch (...) {
    }
    return L("请稍候再试");
}

QString FriendlyError::sanitize(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return L("请稍候再试");
    const QString lowered = trimmed.toLower();
    // Order matters: data-read fragments win over busy ones, which win over connection ones; text
    // that matches nothing comes back trimmed but otherwise unchanged.
    if (containsAny(lowered, {u"数据丢失", u"未能读取数据", u"couldn\u2019t be read", u"could not be read",
                              u"不是 json", u"not json", u"响应无效", u"invalid response"}))
        return dataSyncing();
    if (containsAny(lowered, {u"http 50", u"http 5", u"host request failed", u"主机请求失败",
                              u"internal server error", u"主机保存失败"}))
        return serviceBusy();
    if (containsAny(lowered, {u"timed out", u"timeout", u"cannot connect", u"could not connect",
                              u"network connection", u"internet connection", u"offline", u"暂时连不上主机"}))
        return waitingForHost();
    if (reachedHost(trimmed))
        return sentAndSyncing();
    if (containsAny(lowered, {u"没能停止", u"couldn't stop", u"could not stop"}))
        return L("已发送停止请求，正在同步状态");
    if (containsAny(lowered, {u"账号已切换", u"账号列表已更新"}))
        return L("已切换账号，请刷新后继续");
    return trimmed;
}

bool FriendlyError::reachedHost(const std::exception &error)
{
    if (dynamic_cast<const UnconfirmedHostError *>(&error))
        return true;
    if (const auto *start = dynamic_cast<const HostClient::StartFailed *>(&error))
        return start->reachedHost();
    return false;
}

bool FriendlyError::reachedHost(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return reachedHost(e);
    } catch (...) {
    }
    return false;
}

// Used on plain text where no error type is at hand; inside sanitize it runs after the data, busy
// and connection checks, so those wordings win.
bool FriendlyError::reachedHost(const QString &text)
{
    const QString lowered = text.toLower();
    return containsAny(lowered, {u"主机未确认消息", u"没有返回会话 id", u"did not return session id"});
}

QString FriendlyError::sentAndSyncing()
{
    return L("消息已发出，正在同步对话状态");
}

bool FriendlyError::isRecoverableMessage(const QString &text)
{
    const QString lowered = text.toLower();
    return containsAny(lowered, {u"http 50",
                                 u"http 5",
                                 u"http 408",
                                 u"http 429",
                                 u"host request failed",
                                 u"主机请求失败",
                                 u"internal server error",
                                 u"未能读取数据",
                                 u"数据丢失",
                                 u"couldn\u2019t be read",
                                 u"could not be read",
                                 u"missing",
                                 u"malformed",
                                 u"响应无效",
                                 u"invalid response",
                                 u"timed out",
                                 u"timeout",
                                 u"超时",
                                 u"offline",
                                 u"connection",
                                 u"暂时连不上",
                                 u"无法连接",
                                 u"network",
                                 u"busy",
                                 u"稍后重试",
                                 u"正在同步",
                                 u"正在响应"});
}

bool FriendlyError::isRecoverable(const std::exception &error)
{
    // Network, cancellation and decoding errors are recoverable, and relay errors unless over
    // quota or too large; these checks run before reachedHost, so it never overrides them.
    if (dynamic_cast<const NetworkError *>(&error))
        return true; // cancellation included: the work may simply be started again
    if (dynamic_cast<const CancellationError *>(&error))
        return true; // the task was cancelled: nothing failed for good
    if (dynamic_cast<const DecodingError *>(&error))
        return true;
    if (const auto *relay = dynamic_cast<const RelayError *>(&error))
        return relay->kind() != RelayError::Kind::quota && relay->kind() != RelayError::Kind::tooLarge;
    // Whatever its words say, a request the host may hold is never tried
    // again by itself.
    if (reachedHost(error))
        return false;
    // A host error is retried when temporarily unreachable or busy, otherwise according to the
    // words of its message.
    if (const auto *host = dynamic_cast<const HostError *>(&error)) {
        if (host->temporarilyUnreachable() || isBusyStatus(host->statusCode()))
            return true;
        return isRecoverableMessage(host->message());
    }
    // Any other error is judged by its described text; for example one whose text contains
    // "timeout" is recoverable.
    return isRecoverableMessage(description(error));
}

bool FriendlyError::isRecoverable(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isRecoverable(e);
    } catch (...) {
    }
    // A null pointer or a non-standard exception is not recoverable.
    return false;
}

QString FriendlyError::lineSymbol(const QString &message)
{
    const QString lowered = message.toLower();
    // Connection words are checked before sync words, so a message naming both gets the wifi
    // symbol name; anything else gets the info symbol name.
    if (containsAny(lowered, {u"网络", u"连接", u"mac", u"主机", u"network", u"connect", u"waiting"}))
        return QStringLiteral("wifi.exclamationmark");
    if (containsAny(lowered, {u"同步", u"响应", u"sync", u"稍候"}))
        return QStringLiteral("arrow.triangle.2.circlepath");
    return QStringLiteral("info.circle.fill");
}

ErrorWording FriendlyError::wording()
{
    // Bundles the two text functions so callers can take the wording rules as one value.
    return {&FriendlyError::sanitize, &FriendlyError::lineSymbol};
}
