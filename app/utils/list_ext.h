#pragma once

#include <iterator>

#include <QtGlobal>

struct ListExt {
    // Whether `index` points at an element: 0 <= index <= size - 1.
    template<typename List>
    static bool isValidIndex(const List &list, qsizetype index)
    {
        return index >= 0 && index < qsizetype(std::size(list));
    }
};
