#pragma once

#include <QString>

// Makes every missing folder down to `path` with mode 0700 (folders that
// already exist keep their mode). Throws FileError.
void makePrivateFolders(const QString &path);
