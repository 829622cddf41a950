/*
 * Widget-free helpers of the folder picker, each computed only from the listing, error and
 * location passed in.
 */
#include "compose/core/FolderPickerRules.h"

namespace folderpicker {

Display display(const std::optional<DirectoryListing> &listing, const std::optional<QString> &error)
{
    // A listing outranks an error; with neither the picker shows loading.
    if (listing)
        return Display::listed;
    return error ? Display::failed : Display::loading;
}

QString childPath(const QString &path, const QString &name)
{
    // At the root, "/" and "usr" give "/usr"; elsewhere "/home" and "me" give "/home/me".
    return path == u"/" ? path + name : path + u'/' + name;
}

QStringList recentEntries(const QStringList &recent)
{
    return recent.mid(0, recentLimit);
}

QString shownPath(const std::optional<DirectoryListing> &listing, const std::optional<QString> &location)
{
    if (listing)
        return listing->path;
    return location.value_or(QStringLiteral("~"));
}

bool canGoUp(const std::optional<DirectoryListing> &listing)
{
    return listing && listing->parent;
}

bool acceptsTyped(const QString &typed)
{
    return typed.startsWith(u'/');
}

bool movesTo(const std::optional<QString> &next, const std::optional<QString> &location)
{
    // Two absent locations compare equal.
    return next != location;
}

} // namespace folderpicker
