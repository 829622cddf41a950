/*
 * Declares the relay failure as a UserError whose message comes from its Kind; two errors compare
 * equal when their kinds match, whatever their text.
 */
#pragma once

#include "platform/UserError.h"

// Failures of the sealed relay and LAN exchange.
class RelayError : public UserError
{
public:
    enum class Kind { hostOffline, quota, rejected, malformed, busy, tooLarge };
    explicit RelayError(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    bool operator==(const RelayError &other) const { return m_kind == other.m_kind; }

    static QString text(Kind kind);

private:
    Kind m_kind;
};
