#pragma once

#include "platform/UserError.h"

#include <optional>

// The error of every host call: a text for the user, the HTTP status of the
// failing reply when there was one, and whether a later try may succeed.
class HostError : public UserError
{
public:
    explicit HostError(QString message, bool temporarilyUnreachable = false,
                       std::optional<int> statusCode = std::nullopt)
        : UserError(std::move(message)), m_statusCode(statusCode),
          m_temporarilyUnreachable(temporarilyUnreachable)
    {}

    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    bool temporarilyUnreachable() const noexcept { return m_temporarilyUnreachable; }

    // The message looked up once more in the current language: a source text
    // with a translation comes back translated, anything else unchanged.
    QString errorDescription() const;
    // The conversation no longer exists on the host.
    bool isSessionNotFound() const;
    // The host has no such job (any more): it answered 404 for it, or said
    // so in its refusal.
    bool isJobNotFound() const;

private:
    std::optional<int> m_statusCode;
    bool m_temporarilyUnreachable;
};
