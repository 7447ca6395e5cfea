/*
 * Counts open brackets in one pass over the bytes and stops at the first one past the limit,
 * without checking that the text is valid JSON.
 */
#include "core/json/json_nesting.h"

namespace core {

bool jsonTextNestsDeeperThan(const char *data, qsizetype size, int limit)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

} // namespace core
