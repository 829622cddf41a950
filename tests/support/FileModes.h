/*
 * Reads a file's Unix permission bits in a form tests can compare with the constants below.
 */
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

// The permission bits of files the application keeps private.
namespace filemodes {
inline QFile::Permissions modeOf(const QString &path)
{
    // Masking drops Qt's current-user bits, so a private file compares equal to k0600.
    return QFileInfo(path).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

constexpr QFile::Permissions k0700 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions k0600 = QFile::ReadOwner | QFile::WriteOwner;
} // namespace filemodes
