set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Svg SvgWidgets Concurrent Test Multimedia WebSockets DBus)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ZLIB REQUIRED)
# libcrypto: SHA-256 of the speech engine's large model files.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Vector animations; only widget/lottie_composition.cpp includes its header.
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
# Global hot keys on X11: key grabs on the root window (platform/hot_key_service_x11.cpp).
pkg_check_modules(XCB_HOTKEYS REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
# The system speech voices (host/system_speech/espeak_engine.cpp): Mandarin and Cantonese,
# rendered to memory without a sound device.
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
# QR codes of the invitation poster (pages/invite/invite_poster_generator.cpp).
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The HTML5 parser behind richtext/html/html_document.cpp (article and description bodies).
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
qcoro_enable_coroutines()
find_package(QuaZip-Qt6 REQUIRED)
# The desktop secret service (through libsecret or KWallet) that keeps the login token.
find_package(Qt6Keychain REQUIRED)
