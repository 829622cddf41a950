#include "compose/core/ModelListMemory.h"

#include "storage/LocalRecords.h"

#include <QHash>

namespace {
const QString group = QStringLiteral("model-lists");

// An entry without a value records that the disk held nothing for the key.
QHash<QString, std::optional<ModelCatalog>> &lists()
{
    static QHash<QString, std::optional<ModelCatalog>> held;
    return held;
}

int &reads()
{
    static int count = 0;
    return count;
}
} // namespace

namespace ModelListMemory {

void remember(const ModelCatalog &catalog, const QString &key)
{
    lists().insert(key, catalog);
    try {
        LocalRecords::save(catalog, group, key);
    } catch (const std::exception &) {
        // The list in memory serves this run; the next good load writes again.
    }
}

std::optional<ModelCatalog> list(const QString &key)
{
    const auto found = lists().constFind(key);
    if (found != lists().constEnd())
        return *found;
    ++reads();
    std::optional<ModelCatalog> stored = LocalRecords::read<ModelCatalog>(group, key);
    lists().insert(key, stored);
    return stored;
}

int diskReads()
{
    return reads();
}

void clearForTesting()
{
    lists().clear();
    reads() = 0;
}

} // namespace ModelListMemory
