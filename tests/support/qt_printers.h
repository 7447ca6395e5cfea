/*
 * Overloads that gtest finds through argument-dependent lookup, so strings, lists and variants
 * print as readable text; a variant also shows its type name, which tells equal-looking values of
 * different types apart.
 */
#pragma once

// Readable gtest output for Qt values (included into every test source).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << ']';
}

inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << "QVariant(" << v.typeName() << ": " << v.toString().toStdString() << ')';
}
