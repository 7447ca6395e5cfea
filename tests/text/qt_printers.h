#pragma once

// Readable failure messages for Qt values in this area's tests.

#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
