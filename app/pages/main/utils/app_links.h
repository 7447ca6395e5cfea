#pragma once

// The addresses of the external web pages the main page opens: the industry news, the
// writers' group and the product's home page. Each is a setting of the deployment
// (settings keys below); an empty or absent setting means the build's default.

#include <QString>

class AppLinks {
public:
    static constexpr const char *kIndustryNewsUrlKey = "industryNewsUrl";
    static constexpr const char *kWritersGroupUrlKey = "writersGroupUrl";
    static constexpr const char *kHomePageUrlKey = "homePageUrl";

    static QString industryNewsUrl();
    static QString writersGroupUrl();
    static QString homePageUrl();

    static QString defaultIndustryNewsUrl();
    static QString defaultWritersGroupUrl();
    static QString defaultHomePageUrl();
};
