#include "compose/core/ModelListMemory.h"

#include "storage/LocalRecords.h"

namespace {
const QString group = QStringLiteral("model-lists");
} // namespace

void ModelListMemory::remember(const ModelCatalog &catalog, const QString &key)
{
    m_lists.insert(key, catalog);
    try {
        LocalRecords::save(catalog, group, key);
    } catch (const std::exception &) {
        // The list in memory serves this run; the next good load writes again.
    }
}

std::optional<ModelCatalog> ModelListMemory::list(const QString &key)
{
    const auto found = m_lists.constFind(key);
    if (found != m_lists.constEnd())
        return *found;
    ++m_reads;
    std::optional<ModelCatalog> stored = LocalRecords::read<ModelCatalog>(group, key);
    m_lists.insert(key, stored);
    return stored;
}
