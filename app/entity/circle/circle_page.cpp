/*
 * Reads the page envelope of community lists in two stages: the numbers and the type check of
 * "list" first, then the list itself, copied or moved.
 */
#include "entity/circle/circle_page.h"

#include "core/json/json_convert.h"

namespace {

// An absent key and a value that does not convert to int end the same way, in the fallback.
int intOr(const core::Json &data, const char *key, int fallback)
{
    const auto it = data.find(key);
    if (it == data.end()) return fallback;
    const auto value = core::JsonConvert::convert<int>(*it);
    return value ? *value : fallback;
}

} // namespace

PageEntity circlePageCountsFromJson(const core::Json &data)
{
    if (!data.is_object()) throw PageEntityTypeError(QStringLiteral("分页数据不是对象"));
    PageEntity page;
    // An empty object therefore reads as page 1 of 1 with no entries.
    page.currentPage = intOr(data, "currentPage", 1);
    page.pageSize = intOr(data, "pageSize", 0);
    page.totalPage = intOr(data, "totalPage", 1);
    page.totalCount = intOr(data, "totalCount", 0);
    const auto list = data.find("list");
    if (list != data.end() && !list->is_null() && !list->is_array())
        throw PageEntityTypeError(QStringLiteral("分页数据字段类型错误: list"));
    return page;
}

PageEntity circlePageFromJson(const core::Json &data)
{
    PageEntity page = circlePageCountsFromJson(data);
    const auto list = data.find("list");
    if (list != data.end() && !list->is_null()) page.list = *list;
    return page;
}

PageEntity circlePageFromJson(core::Json &&data)
{
    PageEntity page = circlePageCountsFromJson(data);
    const auto list = data.find("list");
    // The counts function has already ruled out other types, so what is moved here is an array.
    // The caller's `data` must not be used for its list afterwards.
    if (list != data.end() && !list->is_null()) page.list = std::move(*list);
    return page;
}

bool circlePageCarriesList(const core::Json &data)
{
    if (!data.is_object()) return false;
    const auto list = data.find("list");
    return list != data.end() && list->is_array();
}
