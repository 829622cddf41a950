#pragma once

#include <QString>
#include <exception>

// Turns any failure, or any raw error text, into one short calm sentence for
// the user, and judges whether it is transient (callers keep their state and
// retry) or final. The rules are ordered tables of substrings: the first
// matching rule wins.
class FriendlyError final
{
public:
    FriendlyError() = delete;

    static QString message(const std::exception &error);
    static QString message(const std::exception_ptr &error);
    static QString sanitize(const QString &text);

    static bool isRecoverable(const std::exception &error);
    static bool isRecoverable(const std::exception_ptr &error);
    static bool isRecoverableMessage(const QString &text);

    // The request reached the host, but whether it became a conversation is
    // not known yet: the host accepted the job and named no session.
    static bool reachedHost(const QString &text);
    // The host answered without taking the message: nothing was sent.
    static bool notAccepted(const QString &text);

    // The symbol an error line shows for a raw message.
    static QString lineSymbol(const QString &message);
};
