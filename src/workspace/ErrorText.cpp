/*
 * Classifies an exception_ptr by rethrowing it and catching the known error types; each reader
 * returns its fallback for any other type.
 */
#include "workspace/ErrorText.h"

#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "platform/CancellationError.h"

namespace errortext {

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (const NetworkError &e) {
        // A network error counts as a cancellation only when its code says so; other network
        // errors are transport failures.
        return e.code() == NetworkError::Code::cancelled;
    } catch (...) {
        return false;
    }
}

bool isTransport(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &) {
        return true;
    } catch (const CancellationError &) {
        return true;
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
