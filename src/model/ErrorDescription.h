#pragma once

#include <QString>
#include <exception>

// The text an error shows the user: a host error's message looked up once
// more in the current language, any other user error's message, the bare
// description of any other exception, and a general text for anything else.
QString errorDescription(const std::exception_ptr &error);
