#pragma once

// The web-view window for QQ and WeChat authorisation lives in an optional module
// (libSorvWebAuth.so beside the program), so that the application runs, and offers
// the missing-component alert, where the web engine is not installed. The module
// exports one function that gives its platform object.

#include <QString>

class ThirdAuthModule {
public:
    static constexpr const char *kLibraryName = "SorvWebAuth";
    static constexpr const char *kEntryName = "sorv_webauth_platform";

    // Installs the module of the program's folder (or `folder`) as the platform, loaded
    // when a screen first asks for it; false when it is not there (the check then
    // answers no; so it does when it is there but does not load).
    static bool install(const QString &folder = QString());
};
