#pragma once

#include <QtGlobal>

// Requests of one kind overlap (a periodic load, an invite, the user's own
// edit), and the reply of an older one may come last. Each request takes a
// number as it starts; its reply is shown only when no newer one has been,
// so an older reply never replaces what a newer one showed.
class ReplyOrder final
{
public:
    // The number of a request that starts now.
    quint64 start() { return ++m_started; }
    // A state shown at once without waiting for a reply (a local edit, a
    // clear): it is newer than every reply still on its way. Returns its
    // number, which a request that carries the same state may use.
    quint64 showNow()
    {
        m_shown = ++m_started;
        return m_shown;
    }
    // Whether the reply of `request` may be shown; if so it becomes the
    // newest shown.
    bool show(quint64 request)
    {
        if (request < m_shown)
            return false;
        m_shown = request;
        return true;
    }

private:
    quint64 m_started = 0;
    quint64 m_shown = 0;
};
