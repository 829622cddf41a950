#pragma once

#include "platform/Haptics.h"

#include <QString>
#include <exception>

// The feedback of one user operation: a commit when it starts (if asked) and
// one result when it ends, each under its own identifier so the coordinator
// takes it once.
class HapticOperation final
{
public:
    explicit HapticOperation(QString id = {}, bool committing = false);
    const QString &id() const { return m_id; }
    void finish(HapticKind kind = HapticKind::success) const;
    // Nothing for a cancellation; attention for an outcome still open or a
    // passing failure; error otherwise.
    void fail(const std::exception_ptr &error) const;

private:
    QString m_id;
};

// The localised description of any failure: a UserError's message, else the
// standard exception's text.
QString failureDescription(const std::exception_ptr &error);
