#pragma once

// The addresses of the external web pages the program links to: the industry news, the
// writers' group, the product's home page and the app's download page (the posters' QR
// codes). Each is a setting of the deployment (settings keys below); an empty or absent
// setting means the build's default.

#include <QString>

class AppLinks {
public:
    static constexpr const char *kIndustryNewsUrlKey = "industryNewsUrl";
    static constexpr const char *kWritersGroupUrlKey = "writersGroupUrl";
    static constexpr const char *kHomePageUrlKey = "homePageUrl";
    static constexpr const char *kDownloadPageUrlKey = "downloadPageUrl";
    // The longest QR version a poster's code square still reads well at.
    static constexpr int kDownloadPageMaxQrVersion = 4;

    static QString industryNewsUrl();
    static QString writersGroupUrl();
    static QString homePageUrl();
    // An http or https address short enough for a QR code of version 4 at most; any
    // other stored value gives the default.
    static QString downloadPageUrl();

    static QString defaultIndustryNewsUrl();
    static QString defaultWritersGroupUrl();
    static QString defaultHomePageUrl();
    static QString defaultDownloadPageUrl();
};
