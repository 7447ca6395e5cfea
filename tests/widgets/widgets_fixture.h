#pragma once

// The UI kit's controls and dialogs in a real window on the offscreen platform, with a
// dialog layer and virtual time.

#include "uikit/ui_fixture.h"

#include "utils/pc_screen_util.h"

#include <QKeyEvent>
#include <QTest>

namespace widgettest {

class WidgetsTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(window->size());
    }

    // The first widget of that name and type in the open dialogs, topmost first.
    template<typename T = QWidget>
    T *inDialogs(const QString &name) const
    {
        const auto all = DialogLayer::dialogs();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            QWidget *c = it->content();
            if (!c) continue;
            if (c->objectName() == name)
                if (auto *t = dynamic_cast<T *>(c)) return t;
            for (QWidget *w : c->findChildren<QWidget *>(name))
                if (auto *t = dynamic_cast<T *>(w)) return t;
        }
        return nullptr;
    }

    // Clicks the middle of `w` (or `pos` in it).
    static void click(QWidget *w, std::optional<QPoint> pos = std::nullopt, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, button, {}, pos.value_or(w->rect().center()));
    }

    // Puts the pointer over `w` (enter events included).
    void hover(QWidget *w, std::optional<QPoint> pos = std::nullopt)
    {
        QTest::mouseMove(w, pos.value_or(w->rect().center()));
        QCoreApplication::processEvents();
    }

    // Types `text` into `w` one character at a time, as key presses carrying the text
    // (QTest::keyClicks knows ASCII only).
    static void type(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }

    // Widget positions in window coordinates.
    QRect inWindow(const QWidget *w) const
    {
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    }
};

} // namespace widgettest
