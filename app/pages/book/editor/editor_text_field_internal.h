#pragma once

// Helpers shared by the source files of EditorTextField (editor_text_field*.cpp) and by
// nothing else.

#include <QString>

namespace {

// Pasted and dropped text: plain, with every kind of line break as "\n".
inline QString lineBreaksToFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

} // namespace
