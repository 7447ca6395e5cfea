#pragma once

#include <QString>

class IDUtil {
public:
    // A new record identifier: a random version-4 UUID as 32 lowercase hex digits,
    // without hyphens or braces.
    static QString getId();
};
