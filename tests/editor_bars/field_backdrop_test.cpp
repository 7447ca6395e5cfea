// The body field paints the editor's background beneath it itself and is opaque: over
// every kind of background, in both appearances, what the keys leave on screen and what
// a whole repaint draws are the pixels Qt draws from the widgets beneath the field, and a
// key draws nothing beneath the field.

#include "editor_bars_fixture.h"

#include "pages/book/appearance/editor_backdrop.h"
#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/file_util.h"

#include <QBuffer>
#include <QHash>
#include <QPaintEvent>
#include <QScreen>

namespace editorbars {
namespace {

// Paint events per widget type while it lives, and where (window coordinates).
class PaintTypes final : public QObject {
public:
    // Installed on qApp, the filter sees events sent to every widget, so the counts cover just the
    // lifetime of this object: create it right before the keys to be measured.
    PaintTypes() { qApp->installEventFilter(this); }
    ~PaintTypes() override { qApp->removeEventFilter(this); }
    // Matches by dynamic_cast, so subclasses of Type count too. The keys are plain pointers that
    // the cast reads, so ask only while the counted widgets are still alive.
    template<typename Type>
    int paints() const
    {
        int n = 0;
        for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
            if (dynamic_cast<const Type *>(it.key())) n += it.value();
        return n;
    }
    // A widget that got no paint event has no entry and gives 0.
    int paintsOf(const QWidget *widget) const { return m_paints.value(widget); }
    template<typename Type>
    QRegion painted() const
    {
        QRegion all;
        for (auto it = m_regions.cbegin(); it != m_regions.cend(); ++it)
            if (dynamic_cast<const Type *>(it.key())) all += it.value();
        return all;
    }

protected:
    // Returns false on each path: the event goes on to its widget and painting is only watched,
    // not changed.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(object);
        ++m_paints[widget];
        // The event's region is in the widget's own coordinates. Moved to window coordinates, the
        // regions of different widgets can be united and then intersected with viewportInWindow().
        m_regions[widget] += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(widget->window(), QPoint(0, 0)));
        return false;
    }

private:
    QHash<const QWidget *, int> m_paints;
    QHash<const QWidget *, QRegion> m_regions;
};

QByteArray backdropPicture(int w, int h)
{
    // A gradient with a see-through corner: scaling and the page beneath both show.
    QImage image(w, h, QImage::Format_ARGB32);
    // For 320 by 200 the pixels with x + y below 130 get alpha 90 and the others 255. Red runs
    // from 40 to 239 and blue from 60 to 239, so no channel passes 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(40 + 200 * x / w, 90, 60 + 180 * y / h, x + y < (w + h) / 4 ? 90 : 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless and keeps alpha, so the see-through corner survives being stored and read
    // back.
    image.save(&buffer, "PNG");
    return bytes;
}

class FieldBackdropTest : public EditorBarsTest {
protected:
    void TearDown() override
    {
        EditorBarsTest::TearDown();
        // The appearance is reached through static calls and outlives the page. A test that ends
        // in dark mode would hand it to the next one, so it is switched back here, after the
        // fixture has taken down its own state.
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
    }
    EditorBackgroundWidget *backgroundView() const { return pageWidget<EditorBackgroundWidget>(); }
    QWidget *viewport() const { return paneView()->bodyField()->viewport(); }
    // In window coordinates, the same ones PaintTypes::painted() and both kinds of grab use.
    QRect viewportInWindow() const { return QRect(viewport()->mapTo(window.get(), QPoint(0, 0)), viewport()->size()); }
    // Call after changing the background and before reading pixels: a picture may still be
    // decoding, and the last pump() lets what follows the decode run. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    void settle()
    {
        EditorBackgroundWidget *view = backgroundView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(pump([view] { return !view->isDecoding(); }));
        pump();
    }
    // What the partial repaints left in the window's backing store.
    QImage onScreen() const
    {
        const QRect r = viewportInWindow();
        // Takes the pixels that are already there and draws nothing, unlike grab() in
        // wholeRepaint(), which has the widgets render again. A stale strip left by a partial
        // repaint can therefore show up only here. RGB32 in both makes the images comparable pixel
        // by pixel.
        return window->screen()->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage wholeRepaint() const
    {
        return window->grab(viewportInWindow()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The field drawn the old way: transparent, over the widgets beneath it.
    QImage oldRendering()
    {
        // Gives the reference picture for the comparisons. Both switches are followed by pump(),
        // so the grab sees the field without its own backdrop and the caller gets the field back
        // with it, repainted.
        paneView()->setOwnBackdrop(false);
        pump();
        const QImage image = wholeRepaint();
        paneView()->setOwnBackdrop(true);
        pump();
        return image;
    }
    static int differingPixels(const QImage &a, const QImage &b)
    {
        // Images of different size give -1, which fails a comparison with 0 just as differing
        // pixels do, and keeps the loop from reading outside the smaller image.
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
};

// For each appearance and background the test types, then checks two things: which widgets were
// painted for the keys, and that the screen, a whole repaint and the old rendering agree in every
// pixel.
TEST_F(FieldBackdropTest, OverEveryBackgroundTheFieldShowsWhatWasBeneathIt)
{
    const QString own = testenv::await(
        FileUtil::saveFileToSandBox(backdropPicture(320, 200), QStringLiteral("backdrop_1.png"), EditorConfigLogic::diyBgImageFolder()));
    config->addDiyBgImage(own);
    struct Case {
        const char *name;
        int type;
        int index;
        EditorChromeMode mode;
    };
    const Case cases[] = {
        {"colour", 0, 3, EditorChromeMode::adaptive},
        {"colour past the table (see-through)", 0, 40, EditorChromeMode::adaptive},
        {"built-in picture, stretched", 1, 2, EditorChromeMode::adaptive},
        {"built-in picture, see-through chrome", 1, 6, EditorChromeMode::transparent},
        {"own picture, covering, part see-through", 2, 0, EditorChromeMode::adaptive},
        {"cloud picture not loaded", 3, 0, EditorChromeMode::adaptive},
    };
    for (const bool dark : {false, true}) {
        // The page is closed for the switch and opened anew, which is why the helpers look the
        // widgets up on each call and no widget pointer is held across the two passes.
        switchAppearanceClosingPage(dark);
        openEditor();
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (dark ? " (dark)" : " (light)");
            config->setEditorChromeMode(c.mode);
            config->setBgType(c.type);
            config->setBgIndex(c.index);
            settle();
            ASSERT_NE(paneView()->backdrop(), nullptr) << name;
            EXPECT_TRUE(viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) << name;

            // Keys repaint their lines only; the picture of the background is not made again.
            typeIntoChapter(QStringLiteral("风"));
            // Read after a first key, so a build still owed to the new background is not blamed on
            // the two keys that follow.
            const int builds = paneView()->backdrop()->builds();
            PaintTypes paints;
            typeIntoChapter(QStringLiteral("雨"));
            typeIntoChapter(QStringLiteral("夜"));
            EXPECT_EQ(paneView()->backdrop()->builds(), builds) << name;
            // (Through a see-through bottom bar the background shows: its changed figure
            // draws it there.)
            EXPECT_TRUE((paints.painted<EditorBackgroundWidget>() & viewportInWindow()).isEmpty())
                << name << ": nothing beneath the field is drawn";
            // Stricter than the check above: the body widget may not get a paint event anywhere,
            // not just within the field.
            EXPECT_EQ(paints.paints<EditorBodyWidget>(), 0) << name;
            // Shows that the filter did see the keys being painted; without this the zero counts
            // above could come from nothing having been drawn at all.
            EXPECT_GE(paints.paintsOf(viewport()), 1) << name;
            // The screen has to be read first. oldRendering() switches the backdrop off and on and
            // repaints the field, after which the pixels the keys left are gone.
            const QImage screen = onScreen();
            const QImage whole = wholeRepaint();
            const QImage old = oldRendering();
            EXPECT_EQ(differingPixels(screen, old), 0) << name << ": what the keys left on screen";
            EXPECT_EQ(differingPixels(whole, old), 0) << name << ": a whole repaint";
            if (c.type == 2) EXPECT_TRUE(window->grab().save(shotPath(QStringLiteral("field_backdrop_own"))));
            if (c.type == 1 && c.mode == EditorChromeMode::transparent)
                EXPECT_TRUE(window->grab().save(shotPath(QStringLiteral("field_backdrop_builtin_transparent"))));
        }
    }
}

TEST_F(FieldBackdropTest, TheBackdropFollowsTheBackgroundTheSizeAndThePlace)
{
    openEditor();
    config->setBgType(0);
    config->setBgIndex(3);
    settle();
    // One pointer is used through all steps, so the backdrop must stay the same object and renew
    // its picture in place; its builds() count then only has to be compared with itself.
    EditorBackdrop *backdrop = paneView()->backdrop();
    ASSERT_NE(backdrop, nullptr);
    typeIntoChapter(QStringLiteral("风"));
    const QImage colour = onScreen();

    struct Step {
        const char *name;
        std::function<void()> apply;
    };
    // The steps add up, each starting from what the one before left: the fourth keeps the width of
    // 1000 and changes the height from 800 to 700, so it tests the height alone.
    const Step steps[] = {
        {"another colour", [&] { config->setBgIndex(5); }},
        {"a picture", [&] { config->setBgType(1); config->setBgIndex(2); }},
        {"a narrower window", [&] { window->resize(1000, 800); }},
        {"a lower window", [&] { window->resize(1000, 700); }},
        {"the theme", [&] {
             testenv::await(ThemeUtil::switchThemeMode());
             ThemeUtil::applyTheme();
         }},
    };
    for (const Step &s : steps) {
        // Taken anew for each step, so every change has to cause a build of its own. More than one
        // is allowed, as a step may change two settings.
        const int builds = backdrop->builds();
        s.apply();
        settle();
        advance(50);
        EXPECT_GT(backdrop->builds(), builds) << s.name << ": made again";
        EXPECT_EQ(differingPixels(onScreen(), oldRendering()), 0) << s.name;
    }
    EXPECT_NE(differingPixels(onScreen(), colour), 0) << "the field no longer shows the first colour";
}

} // namespace
} // namespace editorbars
