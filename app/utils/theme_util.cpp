/*
 * Decides between dark and light and turns that choice into colors, a palette, a tooltip style
 * sheet and the application font. The mode comes from the callbacks in the shared
 * `AppearanceStore`, or from a value in memory when no reader is set. Colors are worked out afresh
 * on each call, so `applyTheme` has to run after a change of mode to carry them into the
 * application. `switchThemeMode` does this in order: store, apply, then signal through the
 * notifier.
 */
#include "utils/theme_util.h"

#include "core/singletons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace {

struct AppearanceStore {
    bool memoryValue = false;
    ThemeUtil::ReadAppearance read;
    ThemeUtil::WriteAppearance write;
    // Set by the first `applyTheme` that finds an application; a reset before that leaves the
    // application's look alone.
    bool applied = false;
};

AppearanceStore &store()
{
    static AppearanceStore s;
    return s;
}

// Back to light mode without callbacks. The callbacks are dropped before the theme is applied
// again, so that `isDarkMode` already answers from `memoryValue`.
void resetStore()
{
    auto &s = store();
    s.memoryValue = false;
    s.read = nullptr;
    s.write = nullptr;
    if (s.applied && qApp) ThemeUtil::applyTheme();
}

// Exists for its initializer, which registers the reset during static initialization; the value
// itself is never read.
[[maybe_unused]] const bool kThemeUtilReset = core::registerSingletonReset(resetStore);

// Takes 0xAARRGGBB. `fromRgba` keeps the alpha byte, which the QColor constructor for a QRgb
// ignores: 0x40000000 is black at 64 of 255, not solid black.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QColor pick(quint32 dark, quint32 light)
{
    return argb(ThemeUtil::isDarkMode() ? dark : light);
}

// Buttons show the clickable hand unless a widget chose its own cursor.
class HandCursorFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish reaches a widget before it is first shown, after its constructor has had the
        // chance to set a cursor. `setCursor` sets WA_SetCursor, so a button handled once is
        // passed over at later polishes.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if ((qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w))
                && !w->testAttribute(Qt::WA_SetCursor)) {
                w->setCursor(Qt::PointingHandCursor);
            }
        }
        // The event is only observed: returning true would keep the widget from being polished.
        return false;
    }
};

void installHandCursor()
{
    // The application owns the filter and deletes it; the QPointer then turns null, so a later
    // application gets a filter of its own.
    static QPointer<HandCursorFilter> filter;
    if (filter || !qApp) return;
    filter = new HandCursorFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

QFont ThemeUtil::uiFont(int pixelSize, QFont::Weight weight)
{
    QFont font(uiFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Give both callbacks or neither: with a reader alone, a switch changes only `memoryValue`, which
// `isDarkMode` then does not look at. Nothing is repainted here.
void ThemeUtil::setAppearanceStore(ReadAppearance read, WriteAppearance write)
{
    store().read = std::move(read);
    store().write = std::move(write);
}

bool ThemeUtil::isDarkMode()
{
    const auto &s = store();
    return s.read ? s.read() : s.memoryValue;
}

QColor ThemeUtil::pageBgColor() { return pick(0xFF22252B, 0xFFF6F6F6); }
QColor ThemeUtil::containerColor() { return pick(0xFF292C33, 0xFFFFFFFF); }
QColor ThemeUtil::containerShadowColor() { return pick(0xFF1E1F21, 0x78C0C0C0); }
QColor ThemeUtil::containerSeparatorColor() { return pick(0x33AAAAAA, 0xFFF2F4F8); }
QColor ThemeUtil::titleColor() { return pick(0xE6E9E9E9, 0xFF323232); }
QColor ThemeUtil::subtitleColor() { return pick(0xFF808080, 0xFFBDBEC2); }
QColor ThemeUtil::mutedTextColor() { return pick(0x9ECED6E0, 0xFF697386); }
QColor ThemeUtil::disabledTextColor() { return pick(0xFF808080, 0xFFB8BDCC); }
QColor ThemeUtil::placeholderColor() { return pick(0x80CED6E0, 0xFFC8CFD6); }
QColor ThemeUtil::imagePlaceholderColor() { return pick(0xFF20242A, 0xFFF2F4F7); }
QColor ThemeUtil::errorColor() { return pick(0xFFF08A8A, 0xFFB63A3A); }
QColor ThemeUtil::warningColor() { return pick(0xFFE7B86A, 0xFFA86412); }
QColor ThemeUtil::successColor() { return pick(0xFF73C991, 0xFF26864A); }
QColor ThemeUtil::featuredColor() { return pick(0xFFFFAA72, 0xFFA14F1B); }
QColor ThemeUtil::editorDialogueHighlightColor() { return pick(0xFFFFB56B, 0xFFC56A18); }
QColor ThemeUtil::hudBackgroundColor() { return pick(0xFF606060, 0xFF000000); }
QColor ThemeUtil::nestedDialogMaskColor() { return pick(0x57000000, 0x61000000); }
// This mask and the two diff backgrounds are the same in both modes; their alpha lets what lies
// beneath show through.
QColor ThemeUtil::dialogMaskColor() { return argb(0x40000000); }
QColor ThemeUtil::diffDeletedBackgroundColor() { return argb(0x66F44336); }
QColor ThemeUtil::diffAddedBackgroundColor() { return argb(0x660099FF); }

// A snapshot for the current mode. The names are typed by hand, so a new color appears here only
// when it is added to the list.
QList<QPair<QString, QColor>> ThemeUtil::allColors()
{
    return {
        {QStringLiteral("pageBgColor"), pageBgColor()},
        {QStringLiteral("containerColor"), containerColor()},
        {QStringLiteral("containerShadowColor"), containerShadowColor()},
        {QStringLiteral("containerSeparatorColor"), containerSeparatorColor()},
        {QStringLiteral("titleColor"), titleColor()},
        {QStringLiteral("subtitleColor"), subtitleColor()},
        {QStringLiteral("mutedTextColor"), mutedTextColor()},
        {QStringLiteral("disabledTextColor"), disabledTextColor()},
        {QStringLiteral("placeholderColor"), placeholderColor()},
        {QStringLiteral("imagePlaceholderColor"), imagePlaceholderColor()},
        {QStringLiteral("errorColor"), errorColor()},
        {QStringLiteral("warningColor"), warningColor()},
        {QStringLiteral("successColor"), successColor()},
        {QStringLiteral("featuredColor"), featuredColor()},
        {QStringLiteral("editorDialogueHighlightColor"), editorDialogueHighlightColor()},
        {QStringLiteral("hudBackgroundColor"), hudBackgroundColor()},
        {QStringLiteral("nestedDialogMaskColor"), nestedDialogMaskColor()},
        {QStringLiteral("dialogMaskColor"), dialogMaskColor()},
        {QStringLiteral("diffDeletedBackgroundColor"), diffDeletedBackgroundColor()},
        {QStringLiteral("diffAddedBackgroundColor"), diffAddedBackgroundColor()},
    };
}

ThemeData ThemeUtil::themeData()
{
    ThemeData data;
    const bool dark = isDarkMode();
    auto &s = data.scheme;
    s.dark = dark;
    s.primary = titleColor();
    s.onPrimary = dark ? QColor(Qt::black) : QColor(Qt::white);
    s.secondary = argb(0xFF0099FF);
    s.onSecondary = QColor(Qt::black);
    s.error = dark ? argb(0xFFCF6679) : argb(0xFFB00020);
    s.onError = dark ? QColor(Qt::black) : QColor(Qt::white);
    s.surface = dark ? argb(0xFF121212) : QColor(Qt::white);
    s.onSurface = dark ? QColor(Qt::white) : QColor(Qt::black);
    data.highlight = placeholderColor();

    // The constructor derives the roles not set below, such as the bevel shades, from the surface
    // color. The loop then fills each group explicitly; Disabled differs only in its three text
    // roles.
    QPalette p(s.surface, s.surface);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? disabledTextColor() : s.onSurface;
        p.setColor(group, QPalette::Window, s.surface);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, s.surface);
        p.setColor(group, QPalette::AlternateBase, containerColor());
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, s.surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, s.error);
        p.setColor(group, QPalette::Highlight, data.highlight);
        p.setColor(group, QPalette::HighlightedText, s.onSurface);
        p.setColor(group, QPalette::Link, s.secondary);
        p.setColor(group, QPalette::LinkVisited, s.secondary);
        p.setColor(group, QPalette::ToolTipBase, containerColor());
        p.setColor(group, QPalette::ToolTipText, titleColor());
        p.setColor(group, QPalette::PlaceholderText, placeholderColor());
    }
    data.palette = p;

    // HexArgb keeps the alpha, which plain `name()` drops: the dark separator becomes "#33aaaaaa".
    auto css = [](const QColor &c) { return c.name(QColor::HexArgb); };
    data.styleSheet = QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; }")
                          .arg(css(titleColor()), css(containerColor()), css(containerSeparatorColor()));
    data.font = uiFont(14);
    return data;
}

void ThemeUtil::applyTheme()
{
    if (!qApp) return;
    store().applied = true;
    installHandCursor();
    const ThemeData data = themeData();
    QApplication::setPalette(data.palette);
    // Re-polishing every widget is costly; only do it when the sheet really changed.
    if (qApp->styleSheet() != data.styleSheet) qApp->setStyleSheet(data.styleSheet);
    const QFont current = QApplication::font();
    // Only family and pixel size are compared, so a difference in weight alone does not set the
    // font again.
    if (current.family() != data.font.family() || current.pixelSize() != data.font.pixelSize())
        QApplication::setFont(data.font);
    // Widgets that paint with these colors directly need a repaint even when the style sheet and
    // font stayed the same.
    for (QWidget *w : QApplication::topLevelWidgets()) w->update();
}

QCoro::Task<> ThemeUtil::switchThemeMode()
{
    const bool next = !isDarkMode();
    auto &s = store();
    if (s.write) {
        // Awaited before the theme is applied, because `applyTheme` asks the reader for the mode
        // again. If the write throws, neither the repaint nor the signal follows.
        co_await s.write(next);
    } else {
        s.memoryValue = next;
    }
    applyTheme();
    // Sends the mode now in force, read back from the store, rather than `next`.
    emit notifier()->themeChanged(isDarkMode());
}

// One instance for the whole program, also used to announce font list revisions. It is static, so
// callers must not delete it.
ThemeNotifier *ThemeUtil::notifier()
{
    static ThemeNotifier instance;
    return &instance;
}
