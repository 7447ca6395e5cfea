#pragma once

// The application's palette: one appearance setting ("isDarkMode") decides every
// semantic colour, the application palette and the basic style sheet. Getters read
// the setting on every call, so whatever is painted after a switch gets the new
// colours; screens that cache colours listen to `ThemeUtil::notifier()`.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

// The toolkit-level colour scheme of the current appearance.
struct ThemeColorScheme {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface; // also the background
    QColor onSurface; // also on background

    bool operator==(const ThemeColorScheme &) const = default;
};

// What `themeData` builds: the scheme, its Qt palette, the style sheet basics and the UI
// font (the system's simplified Chinese face).
struct ThemeData {
    ThemeColorScheme scheme;
    QColor highlight;
    QPalette palette;
    QString styleSheet;
    QFont font;
};

// Emits `themeChanged` after the appearance was switched and applied.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void themeChanged(bool dark);
};

class ThemeUtil {
public:
    // The UI face; under LANG=C.UTF-8 Qt would otherwise pick the Japanese CJK face.
    static QString uiFontFamily() { return QStringLiteral("Noto Sans CJK SC"); }
    // A UI font at `pixelSize` device-independent pixels.
    static QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

    // Where the appearance setting lives. Until the settings store is wired in, an
    // in-memory value (false) stands in.
    using ReadAppearance = std::function<bool()>;
    using WriteAppearance = std::function<QCoro::Task<>(bool)>;
    static void setAppearanceStore(ReadAppearance read, WriteAppearance write);

    static bool isDarkMode();

    static QColor pageBgColor();
    static QColor containerColor();
    static QColor containerShadowColor();
    static QColor containerSeparatorColor();
    static QColor titleColor();
    static QColor subtitleColor();
    static QColor mutedTextColor();
    static QColor disabledTextColor();
    static QColor placeholderColor();
    static QColor imagePlaceholderColor();
    static QColor errorColor();
    static QColor warningColor();
    static QColor successColor();
    static QColor featuredColor();
    static QColor editorDialogueHighlightColor();
    static QColor hudBackgroundColor();
    static QColor nestedDialogMaskColor();
    static QColor dialogMaskColor();
    static QColor diffDeletedBackgroundColor();
    static QColor diffAddedBackgroundColor();

    // Every semantic colour by getter name, in table order (for screens that restyle
    // generically and for checks).
    static QList<QPair<QString, QColor>> allColors();

    // The theme of the current appearance.
    static ThemeData themeData();
    // Hands `themeData()` to the application (palette, style sheet, font, hand cursor on
    // buttons) and repaints every window.
    static void applyTheme();
    // Stores the opposite appearance (waiting for the write), applies it and notifies.
    // A failed write changes nothing and rethrows.
    static QCoro::Task<> switchThemeMode();

    static ThemeNotifier *notifier();
};
