#pragma once

#include <QString>
#include <exception>

// The base of every error that carries a text meant for the user. Views show
// `message()`; the typed subclasses add what callers branch on.
class UserError : public std::exception
{
public:
    explicit UserError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A local file could not be read or written. The message names what failed
// in technical words; views map it to their own text.
class FileError : public UserError
{
public:
    FileError(QString path, QString detail) : UserError(std::move(detail)), m_path(std::move(path)) {}
    const QString &path() const noexcept { return m_path; }

private:
    QString m_path;
};
