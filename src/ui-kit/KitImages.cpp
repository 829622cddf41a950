#include "ui-kit/KitImages.h"

#include <QFile>

namespace {
std::function<bool(const QString &)> &testLookup()
{
    static std::function<bool(const QString &)> lookup;
    return lookup;
}
} // namespace

QString KitImages::path(const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const char *extension : {".svg", ".png"}) {
        const QString candidate = QStringLiteral(":/images/") + name + QLatin1String(extension);
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

bool KitImages::exists(const QString &name)
{
    if (testLookup())
        return testLookup()(name);
    return !path(name).isEmpty();
}

void KitImages::setLookupForTesting(std::function<bool(const QString &)> lookup)
{
    testLookup() = std::move(lookup);
}
