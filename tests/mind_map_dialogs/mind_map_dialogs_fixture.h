#pragma once

// The mind map dialogs in a real window on the offscreen platform, with the dialog layer
// and virtual time; fixture books and marker configurations; screenshots into
// build/shots/mind_map_dialogs_<name>_<light|dark>.png.

#include "uikit/ui_fixture.h"

#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QKeyEvent>
#include <QTest>

namespace mmdialogs {

class MindMapDialogsTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(window->size());
    }
    void TearDown() override
    {
        if (ThemeUtil::isDarkMode()) {
            settle(ThemeUtil::switchThemeMode());
            ThemeUtil::applyTheme();
        }
        UiFixture::TearDown();
    }

    void resizeWindow(QSize size)
    {
        window->resize(size);
        PcScreenUtil::instance().setWindowSize(size);
        advance(0);
    }

    // The content of the open dialog with `tag`, as its class.
    template<typename W>
    W *dialog(const char *tag) const
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(tag));
        return handle.isOpen() ? dynamic_cast<W *>(handle.content()) : nullptr;
    }
    static bool isOpen(const char *tag) { return DialogLayer::find(QString::fromLatin1(tag)).isOpen(); }

    // By name and class (the dialogs' own widget classes have no meta-object of their
    // own, so findChild<T> would take any widget).
    template<typename T = QWidget>
    static T *child(QWidget *root, const char *name)
    {
        if (!root) return nullptr;
        for (QWidget *w : root->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (auto *t = dynamic_cast<T *>(w)) return t;
        return nullptr;
    }
    template<typename T>
    static QList<T *> all(QWidget *root, const char *name = nullptr)
    {
        QList<T *> found;
        if (!root) return found;
        const auto widgets = name ? root->findChildren<QWidget *>(QString::fromLatin1(name)) : root->findChildren<QWidget *>();
        for (QWidget *w : widgets)
            if (auto *t = dynamic_cast<T *>(w)) found.append(t);
        return found;
    }

    void click(QWidget *w, std::optional<QPoint> at = std::nullopt)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.value_or(w->rect().center()));
        advance(0);
    }
    // A click on the mask, away from every card.
    void clickMask()
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {6, 6});
        advance(0);
    }
    void pressKey(int key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key));
        advance(0);
    }
    // Types `text` as key presses carrying the text, one character (code unit) at a time.
    static void type(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    // Lets a dialog fade in or out completely.
    void fade() { advance(300); }

    void useDarkMode(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        advance(0);
    }
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        vt->runPending();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/mind_map_dialogs_%1_%2.png").arg(name, suffix)));
    }
};

} // namespace mmdialogs
