#pragma once

// The outside addresses the learning articles need: the article site's web address
// (completes relative resource paths) and the host of the video site's embeddable
// player pages (frames from it are titled as videos; the video resolver shares it).
// Each is a setting of the deployment; an empty or absent setting means the build's
// default (SORV_LEARNING_WEB_BASE_URL and SORV_VIDEO_PLAYER_HOST in app/CMakeLists.txt).

#include <QString>

class LearningLinks {
public:
    static constexpr const char *kLearningWebBaseUrlKey = "learningWebBaseUrl";
    static constexpr const char *kVideoPlayerHostKey = "learningVideoPlayerHost";

    static QString learningWebBaseUrl();
    static QString videoPlayerHost();

    static QString defaultLearningWebBaseUrl();
    static QString defaultVideoPlayerHost();
};
