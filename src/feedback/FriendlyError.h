#pragma once

#include "text/ErrorWording.h"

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

    // The request reached the host, but what became of it is not known yet,
    // so sending it again may run it twice. Told by the failure's type, never
    // by its words, which are translated: the same failure gets the same
    // answer in every language.
    static bool reachedHost(const std::exception &error);
    static bool reachedHost(const std::exception_ptr &error);
    // The same judged from a raw text as the host or the source wrote it,
    // untranslated.
    static bool reachedHost(const QString &text);
    // What a failure that reached the host says: the message went out and
    // the conversation is being brought up to date.
    static QString sentAndSyncing();

    // The symbol an error line shows for a raw message.
    static QString lineSymbol(const QString &message);
    // The wording of error lines: the friendly sentence and the symbol above.
    static ErrorWording wording();
};
