#pragma once

#include "platform/JsonReader.h"

#include <QByteArray>
#include <QString>

// The member path that the error of decoding `json` as a T names;
// "<decoded>" when it decodes after all.
template <class T> QString decodingErrorPath(const QByteArray &json)
{
    try {
        static_cast<void>(decodeJson<T>(json));
    } catch (const DecodingError &error) {
        return error.path();
    }
    return QStringLiteral("<decoded>");
}
