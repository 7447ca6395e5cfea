#pragma once

// The page envelope of every community list, read leniently: a missing or unreadable
// `currentPage`, `pageSize`, `totalPage`, `totalCount` reads as 1, 0, 1, 0 and a
// missing or null `list` as an empty one. Only a `list` that is no array (or data that
// is no object) fails, with PageEntityTypeError. The strict PageEntity::fromJson
// stays for the lists that need every key.

#include "entity/http/page_entity.h"

PageEntity circlePageFromJson(const core::Json &data);
// The same, taking the list out of `data` instead of copying it (a page of posts holds
// tens of thousands of values).
PageEntity circlePageFromJson(core::Json &&data);
// The page's numbers alone, read and checked the same way; its list stays empty.
PageEntity circlePageCountsFromJson(const core::Json &data);

// The reply data is a page that carries its list (an array under "list"): a list route
// answered with an empty object, or with a page that lost its list, has not answered.
bool circlePageCarriesList(const core::Json &data);
