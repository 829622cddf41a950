#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Helpers for resources that reading text refers to.
namespace ReadingResource {
// The address a text names when it is a web page: an http or https URL
// (scheme compared in lower case) with a host; nothing otherwise.
std::optional<QUrl> website(const QString &text);
} // namespace ReadingResource

// One text offered to the user to save as a file (a table's comma-separated
// text, for instance): written as its UTF-8 bytes, atomically.
struct TextExportFile
{
    QString text;
    // Writes the file; false with `error` filled when it cannot be written.
    bool write(const QString &path, QString *error = nullptr) const;
};
