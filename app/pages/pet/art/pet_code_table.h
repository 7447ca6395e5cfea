#pragma once

// The codes of a built-in table of the pet's art (nests, outfit slots), in the table's
// order: every row has a `code`.

#include <QString>
#include <QStringList>

#include <cstddef>

template<typename Row, std::size_t N>
QStringList petTableCodes(const Row (&rows)[N])
{
    QStringList codes;
    codes.reserve(qsizetype(N));
    for (const Row &row : rows) codes << QString::fromLatin1(row.code);
    return codes;
}
