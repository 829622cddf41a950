#include "window/detail/SidebarWrites.h"

#include "library/core/ConversationLibrary.h"
#include "platform/UserError.h"
#include "workspace/Workspace.h"

#include <functional>

namespace {
// A library write of the window's host; a refusal shows in the window's error line.
using LibraryWrite = std::function<QCoro::Task<>(ConversationLibrary *, const SavedHost &)>;
QCoro::Task<> writeLibrary(SidebarWindowLink window, LibraryWrite write)
{
    if (!window->widget)
        co_return;
    ConversationLibrary *library = window->library;
    const SavedHost host = window->host();
    try {
        co_await write(library, host);
    } catch (const UserError &error) {
        window->setError(error.message());
    } catch (const std::exception &error) {
        window->setError(QString::fromUtf8(error.what()));
    }
}
} // namespace

namespace sidebarwrites {

QCoro::Task<> pin(SidebarWindowLink window, bool pinned, PinKind kind, QString key)
{
    return writeLibrary(window, [pinned, kind, key](ConversationLibrary *library, const SavedHost &host) {
        return library->setPinned(pinned, kind, key, host);
    });
}

// A mark that does not reach the host is simply not shown: the row keeps
// the mark it had, and nothing else asks for attention.
QCoro::Task<> mark(SidebarWindowLink window, std::optional<SessionMark> mark, QString key)
{
    if (!window->widget)
        co_return;
    ConversationLibrary *library = window->library;
    const SavedHost host = window->host();
    try {
        co_await library->setMark(mark, key, host);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> position(SidebarWindowLink window, double position, QString key)
{
    return writeLibrary(window, [position, key](ConversationLibrary *library, const SavedHost &host) {
        return library->setPosition(position, key, host);
    });
}

QCoro::Task<> resync(SidebarWindowLink window)
{
    if (!window->widget)
        co_return;
    co_await window->workspace->sync(false);
}

} // namespace sidebarwrites
