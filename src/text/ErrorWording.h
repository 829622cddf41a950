#pragma once

#include <QString>
#include <functional>

// How a raw error message is put to the user: the sentence shown for it and
// the name of the symbol beside it. Views that show errors take one from
// their caller, so the rules of wording live with the failures they describe
// and the views stay free of them.
struct ErrorWording
{
    std::function<QString(const QString &message)> text;
    std::function<QString(const QString &message)> symbol;
};
