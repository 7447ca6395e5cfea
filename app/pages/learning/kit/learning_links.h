#pragma once

// The outside addresses the learning articles need: the article site's web address
// (completes relative resource paths), the host of the video site's embeddable player
// pages (frames from it are titled as videos; the video resolver shares it), and the
// video site's API and page addresses the video resolver asks and names.
// Each is a setting of the deployment; an empty or absent setting means the build's
// default (SORV_LEARNING_WEB_BASE_URL, SORV_VIDEO_PLAYER_HOST, SORV_VIDEO_API_BASE_URL and
// SORV_VIDEO_PAGE_BASE_URL in app/CMakeLists.txt).

#include <QString>

class LearningLinks {
public:
    static constexpr const char *kLearningWebBaseUrlKey = "learningWebBaseUrl";
    static constexpr const char *kVideoPlayerHostKey = "learningVideoPlayerHost";
    static constexpr const char *kVideoApiBaseUrlKey = "learningVideoApiBaseUrl";
    static constexpr const char *kVideoPageBaseUrlKey = "learningVideoPageBaseUrl";

    static QString learningWebBaseUrl();
    static QString videoPlayerHost();
    // The video site's player API and its video pages (no trailing "/").
    static QString videoApiBaseUrl();
    static QString videoPageBaseUrl();

    static QString defaultLearningWebBaseUrl();
    static QString defaultVideoPlayerHost();
};
