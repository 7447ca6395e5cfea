#pragma once

// The platform code the service knows this client by.

class PlatformUtil {
public:
    static constexpr int kMacOs = 3;
    static constexpr int kOther = 0;

    // 3 on macOS; 0 on any other platform.
    static int getPlatform();
};
