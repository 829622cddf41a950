/*
 * Turns a captured exception into the text a user sees, a retry verdict, a cancellation verdict or
 * an HTTP status. Each of these functions rethrows the exception_ptr and lets the order of its
 * catch clauses choose the case. A type listed earlier wins, and the std::exception clause and the
 * catch-all take only what no specific clause matched, while sanitize alone works on plain text.
 */
#include "workspace/detail/ErrorText.h"

#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "relay/RelayError.h"
#include "ui-kit/localization/Localization.h"
#include "workspace/CancellationError.h"

#include <QRegularExpression>

namespace errortext {

QString sanitize(const QString &text)
{
    // Built once; the pattern takes a newline, any white space and further newlines, so "a\n
    // \n\nb" becomes "a\nb" while a single line break is kept.
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n+"));
    QString out = text.trimmed();
    out.replace(blankLines, QStringLiteral("\n"));
    return out;
}

QString message(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError &e) {
        return e.errorDescription();
    } catch (const NetworkError &e) {
        // A connection failure is tested before the timeout code, so it gets its own line when
        // both are true.
        if (e.isConnectionFailure())
            return L("无法连接主机，请检查网络");
        if (e.code() == NetworkError::Code::timedOut)
            return L("主机响应超时，请稍后再试");
        return e.message();
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return L("操作失败，请稍后再试");
    }
}

bool isRecoverable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError &e) {
        if (e.temporarilyUnreachable())
            return true;
        const auto status = e.statusCode();
        // Server errors from 500 up, 408 and 429 are worth another try; a host error with no
        // status is not.
        return status && (*status >= 500 || *status == 408 || *status == 429);
    } catch (const NetworkError &e) {
        return e.isConnectionFailure() || e.code() == NetworkError::Code::timedOut;
    } catch (const RelayError &e) {
        return e.kind() == RelayError::Kind::hostOffline || e.kind() == RelayError::Kind::busy;
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (const NetworkError &e) {
        // Only a network error with the cancelled code counts; every other network failure is not
        // a cancellation.
        return e.code() == NetworkError::Code::cancelled;
    } catch (...) {
        return false;
    }
}

std::optional<int> statusCode(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError &e) {
        return e.statusCode();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace errortext
