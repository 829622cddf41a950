#pragma once

#include "model/ModelCatalog.h"

#include <QHash>
#include <QString>
#include <optional>

// The last trustworthy model list of each host and account, in memory for
// as long as the memory lives and as a private record on disk, so the model
// menu has a list before the host answers, while it cannot be reached and
// after a restart. Keys are "<host id>/<account>". Main thread only.
class ModelListMemory final
{
public:
    ModelListMemory() = default;
    ModelListMemory(const ModelListMemory &) = delete;
    ModelListMemory &operator=(const ModelListMemory &) = delete;

    // Keeps the list in memory and on disk; a failed write keeps the one in memory.
    void remember(const ModelCatalog &catalog, const QString &key);
    // The list kept for the key: from memory when the key was seen before (also
    // when nothing was found then), else read once from disk.
    std::optional<ModelCatalog> list(const QString &key);
    // How many records were read from disk so far (a known absence is not
    // read again).
    int diskReads() const { return m_reads; }

private:
    // An entry without a value records that the disk held nothing for the key.
    QHash<QString, std::optional<ModelCatalog>> m_lists;
    int m_reads = 0;
};
