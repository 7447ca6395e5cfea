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

#include <QList>

#include <functional>

// Declared only: every widget includes this header, and the record brings the JSON library.
struct DynamicFontEntity;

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
    // The font lists were rebuilt (after start-up, an import, a deletion or a rename).
    void fontListRevisionChanged(int revision);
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

    // ---- Fonts the author can choose for the editor ----------------------------
    // Every selectable font in display order: the default font, 霞鹜文楷, the imported
    // fonts in import order, then the system fonts in the host's order.
    static const QList<DynamicFontEntity> &allFontList();
    static const QList<DynamicFontEntity> &importFontList();
    static int fontListRevision();

    // The chosen family ("customFontFamily"; empty: the default font).
    static QString customFontFamily();
    static bool isCustomFontAvailable();
    static int customFontIndex();

    // Rebuilds both lists from the settings and the host's installed fonts. A host
    // error is not caught (start-up stops on it).
    static QCoro::Task<> refreshAllFontList();
    static QCoro::Task<> applyCachedDynamicFont();
    static QCoro::Task<> changeFont(DynamicFontEntity entry);
    // Registers a font's file with Qt; a missing or unreadable file is skipped (false).
    static QCoro::Task<bool> loadFontResource(DynamicFontEntity entry);
    static QCoro::Task<> importFont(DynamicFontEntity entry);
    static QCoro::Task<> deleteFont(DynamicFontEntity entry);
    static QCoro::Task<> renameFontName(DynamicFontEntity entry, QString name);

    static bool isImportedFont(const DynamicFontEntity &entry);
    static bool isBuiltInFont(const DynamicFontEntity &entry);
    static bool isSystemFont(const DynamicFontEntity &entry);
    static QString fontSourceName(const DynamicFontEntity &entry);

    // The family to draw with for an entry's family. Qt registers an added font under
    // the family name inside the file, not under the name the list keeps, so every
    // use of a chosen family goes through this.
    static QString resolveFontFamily(const QString &family);
    // The weight that draws `family` (a family to draw with) in its own bold face: the
    // lightest upright face of 600 or more it has. Asking for DemiBold alone lets Qt pick
    // a regular face that a foundry marks as 500 over a bold one at 700. A family without
    // a bold face gets Bold (Qt emboldens it).
    static QFont::Weight boldWeightOf(const QString &family);
};
