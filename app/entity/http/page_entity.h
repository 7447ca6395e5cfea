#pragma once

// One page of a paged list; list endpoints return it as the envelope's data. Unlike
// the records, every key is required: a page without its counts cannot be paged on.

#include <QString>

#include "core/json/json.h"

#include <stdexcept>

// A page map lacks a key or holds a value of another type.
class PageEntityTypeError : public std::runtime_error {
public:
    explicit PageEntityTypeError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class PageEntity {
public:
    int currentPage = 1;
    int pageSize = 0;
    int totalPage = 1;
    int totalCount = 0;
    // Decoded items; the caller converts each one.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();

    PageEntity() = default;
    PageEntity(int currentPage, int pageSize, int totalPage, int totalCount, nlohmann::ordered_json list)
        : currentPage(currentPage), pageSize(pageSize), totalPage(totalPage), totalCount(totalCount),
          list(std::move(list))
    {
    }

    // Throws PageEntityTypeError when a key is missing or mistyped.
    static PageEntity fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const PageEntity &other) const = default;
};
