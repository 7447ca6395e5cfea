#include "ui_fixture.h"

#include "utils/theme_util.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

using uitest::cardBuilder;
using uitest::Tracked;

namespace {

class DialogLayerTest : public uitest::UiFixture {};

QStringList names(const QList<DialogHandle> &handles)
{
    QStringList out;
    for (const auto &h : handles) out << (h.content() ? h.content()->objectName() : QStringLiteral("?"));
    return out;
}

// Where a content widget sits in host coordinates.
QRect placed(const DialogHandle &h, const DialogLayerHost *host)
{
    QWidget *c = h.content();
    return QRect(c->mapTo(const_cast<DialogLayerHost *>(host), QPoint(0, 0)), c->size());
}

} // namespace

TEST_F(DialogLayerTest, ShowsCentredAboveThePageAndFadesInOver200ms)
{
    auto h = DialogLayer::show({.builder = cardBuilder({350, 200}, QStringLiteral("a"))});
    ASSERT_TRUE(h.isOpen());
    EXPECT_EQ(placed(h, host), QRect(400, 300, 350, 200));
    EXPECT_EQ(h.overlay()->geometry(), host->rect());
    EXPECT_DOUBLE_EQ(h.opacity(), 0.0);
    advance(100);
    EXPECT_NEAR(h.opacity(), 0.5, 0.05); // within a frame
    advance(100);
    EXPECT_DOUBLE_EQ(h.opacity(), 1.0);
    // The page stays below every overlay.
    EXPECT_EQ(host->childAt(10, 10), h.overlay());

    // The overlay follows the window's size and keeps the content centred.
    window->resize(1000, 700);
    EXPECT_EQ(placed(h, host), QRect(325, 250, 350, 200));
}

TEST_F(DialogLayerTest, DismissByTagOrTopmostCompletesWhenClosedAndAfterTheCallback)
{
    QStringList events;
    auto a = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("a")), .tag = QStringLiteral("a"),
                                .onDismiss = [&] { events << QStringLiteral("a closed"); }});
    auto b = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("b")), .tag = QStringLiteral("b"),
                                .onDismiss = [&] { events << QStringLiteral("b closed"); }});
    auto c = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("c")),
                                .onDismiss = [&] { events << QStringLiteral("c closed"); }});
    advance(200);
    EXPECT_EQ(names(DialogLayer::dialogs()), (QStringList{"a", "b", "c"}));

    // By tag: the lower "a" goes, the others stay.
    auto byTag = [&]() -> QCoro::Task<> {
        co_await DialogLayer::dismiss(QStringLiteral("a"));
        events << QStringLiteral("dismiss(a) returned");
    };
    Tracked t1(byTag());
    advance(199);
    EXPECT_FALSE(t1.done());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(a.isOpen()); // closing already
    advance(1);
    EXPECT_TRUE(t1.done());
    EXPECT_TRUE(a.isClosed());
    EXPECT_EQ(events, (QStringList{"a closed", "dismiss(a) returned"}));
    EXPECT_EQ(names(DialogLayer::dialogs()), (QStringList{"b", "c"}));

    // Without a tag: the topmost; a second dismiss while it fades joins the same close.
    events.clear();
    Tracked t2(DialogLayer::dismiss());
    advance(50);
    Tracked t3(c.dismiss());
    advance(150);
    EXPECT_TRUE(t2.done());
    EXPECT_TRUE(t3.done());
    EXPECT_EQ(events, QStringList{"c closed"});
    EXPECT_EQ(names(DialogLayer::dialogs()), QStringList{"b"});

    // Nothing to close: completes at once; an unknown tag closes nothing.
    Tracked t4(DialogLayer::dismiss(QStringLiteral("missing")));
    EXPECT_TRUE(t4.done());
    EXPECT_TRUE(b.isOpen());
    window.reset(); // closes the rest while the captured locals still exist
}

TEST_F(DialogLayerTest, KeepSingleReplacesTheOpenDialogInItsPlace)
{
    QStringList closed;
    auto first = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("first")), .keepSingle = true,
                                    .onDismiss = [&] { closed << QStringLiteral("first"); }});
    advance(200);
    auto above = DialogLayer::show({.builder = cardBuilder({200, 80}, QStringLiteral("above")),
                                    .tag = QStringLiteral("above")});
    advance(200);
    auto second = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("second")), .keepSingle = true,
                                     .onDismiss = [&] { closed << QStringLiteral("second"); }});
    // The first is gone at once (its callback ran), the second shows without a new fade,
    // below the tagged dialog that was above the first.
    EXPECT_TRUE(first.isClosed());
    EXPECT_EQ(closed, QStringList{"first"});
    EXPECT_DOUBLE_EQ(second.opacity(), 1.0);
    EXPECT_EQ(names(DialogLayer::dialogs()), (QStringList{"second", "above"}));

    // A dialog without keep-single stacks.
    auto third = DialogLayer::show({.builder = cardBuilder({300, 100}, QStringLiteral("third"))});
    EXPECT_EQ(names(DialogLayer::dialogs()), (QStringList{"second", "above", "third"}));

    // A tag is unique too: showing it again replaces it.
    auto above2 = DialogLayer::show({.builder = cardBuilder({200, 80}, QStringLiteral("above2")),
                                     .tag = QStringLiteral("above")});
    EXPECT_TRUE(above.isClosed());
    EXPECT_EQ(names(DialogLayer::dialogs()), (QStringList{"second", "above2", "third"}));
    EXPECT_EQ(DialogLayer::find(QStringLiteral("above")), above2);
    window.reset(); // closes the rest while the captured locals still exist
}

TEST_F(DialogLayerTest, TaggedDialogAboveAnotherGetsTheDarkerNestedMask)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        // A tagged dialog with nothing below it gets the normal mask.
        auto lone = DialogLayer::show({.builder = cardBuilder({100, 100}), .tag = QStringLiteral("lone")});
        EXPECT_EQ(lone.maskColor(), ThemeUtil::dialogMaskColor());
        testenv::await(DialogLayer::dismissAll(false));

        auto base = DialogLayer::show({.builder = cardBuilder({400, 300}, QStringLiteral("base"))});
        advance(200);
        const QImage one = window->grab().toImage();
        auto nested = DialogLayer::show({.builder = cardBuilder({200, 100}, QStringLiteral("nested")),
                                         .tag = QStringLiteral("nested")});
        advance(200);
        const QImage two = window->grab().toImage();
        // Page pixels get darker under the second mask; the nested mask is the theme's.
        EXPECT_LT(two.pixelColor(5, 5).lightness(), one.pixelColor(5, 5).lightness());
        const QColor expectNested = dark ? QColor(0, 0, 0, 0x57) : QColor(0, 0, 0, 0x61);
        EXPECT_EQ(nested.maskColor(), expectNested);
        EXPECT_EQ(base.maskColor(), QColor(0, 0, 0, 0x40));
        // Untagged dialogs above others keep the normal mask.
        auto untagged = DialogLayer::show({.builder = cardBuilder({100, 100})});
        EXPECT_EQ(untagged.maskColor(), QColor(0, 0, 0, 0x40));
        settle(untagged.dismiss());

        // An explicit mask colour wins over the automatic one.
        auto explicitMask = DialogLayer::show({.builder = cardBuilder({100, 100}), .maskColor = QColor(Qt::transparent),
                                               .tag = QStringLiteral("clear")});
        advance(200);
        EXPECT_EQ(window->grab().toImage().pixelColor(5, 5), two.pixelColor(5, 5));
        testenv::await(DialogLayer::dismissAll(false));
    }
}

TEST_F(DialogLayerTest, MaskClickClosesOnlyWhenAllowedAndNeverFromInsideTheContent)
{
    auto closable = DialogLayer::show({.builder = cardBuilder({300, 200}, QStringLiteral("closable"))});
    advance(200);
    // A click on the content (a label that ignores clicks) does not count as the mask.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(575, 400));
    advance(200);
    EXPECT_TRUE(closable.isOpen());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    advance(200);
    EXPECT_TRUE(closable.isClosed());

    auto sticky = DialogLayer::show({.builder = cardBuilder({300, 200}), .clickMaskDismiss = false});
    advance(200);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    advance(200);
    EXPECT_TRUE(sticky.isOpen());
}

TEST_F(DialogLayerTest, EscapeClosesTheTopmostDismissibleDialogAndThePageGetsNoKeys)
{
    auto *layout = new QVBoxLayout(page);
    auto *field = new QLineEdit(page);
    layout->addWidget(field);
    int saves = 0;
    auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), page);
    QObject::connect(save, &QShortcut::activated, [&] { ++saves; });
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    auto blocked = DialogLayer::show({.builder = cardBuilder({300, 200}, QStringLiteral("blocked")),
                                      .backDismiss = false});
    auto open = DialogLayer::show({.builder = [](const DialogHandle &) {
                                       auto *w = new QLineEdit;
                                       w->setObjectName(QStringLiteral("open"));
                                       w->setFixedSize(200, 30);
                                       return w;
                                   },
                                   .tag = QStringLiteral("open")});
    advance(200);
    // Focus moved into the topmost dialog.
    EXPECT_EQ(QApplication::focusWidget(), open.content());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    advance(200);
    EXPECT_TRUE(open.isClosed());
    EXPECT_TRUE(blocked.isOpen());

    // The next dialog blocks the back request; keys aimed at the page are swallowed and
    // the page's window shortcut does not fire.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    advance(200);
    EXPECT_TRUE(blocked.isOpen());
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(saves, 0);

    settle(blocked.dismiss());
    // Focus returns to the page; keys and shortcuts reach it again.
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_EQ(saves, 1);
    // With nothing open, Escape is the page's.
    EXPECT_FALSE(DialogLayer::backRequest());
}

TEST_F(DialogLayerTest, AttachedPanelHangsBelowTheAnchorCentredAndInsideTheWindowSideways)
{
    auto *anchor = new QPushButton(QStringLiteral("更多"), page);
    anchor->setGeometry(100, 50, 80, 30);
    auto *rightAnchor = new QPushButton(QStringLiteral("更多"), page);
    rightAnchor->setGeometry(1100, 50, 40, 30);
    anchor->show();
    rightAnchor->show();

    struct Case {
        const char *name;
        QWidget *anchor;
        DialogTargetAdjust adjust;
        QRect expected;
    };
    const QSize panel(120, 100);
    const std::vector<Case> cases = {
        {"below and centred", anchor, {}, QRect(80, 80, 120, 100)},
        {"kept inside at the right edge", rightAnchor, {}, QRect(1030, 80, 120, 100)},
        {"adjusted target", anchor, [](QPoint pos, QSize) { return pos + QPoint(-10, -25); }, QRect(70, 55, 120, 100)},
        // No anchor: position and size are zero, the adjuster decides; vertical placement is
        // not clamped by the layer.
        {"no anchor", nullptr, [](QPoint, QSize) { return QPoint(500, 760); }, QRect(440, 760, 120, 100)},
        {"no anchor at the left edge", nullptr, [](QPoint, QSize) { return QPoint(10, 0); }, QRect(0, 0, 120, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSize seenSize(-1, -1);
        auto adjust = c.adjust;
        auto h = DialogLayer::attach(c.anchor, {.builder = cardBuilder(panel), .targetAdjust = [&, adjust](QPoint p, QSize s) {
                                                    seenSize = s;
                                                    return adjust ? adjust(p, s) : p;
                                                }});
        EXPECT_EQ(placed(h, host), c.expected);
        EXPECT_EQ(seenSize, c.anchor ? c.anchor->size() : QSize(0, 0));
        // Transparent mask; a click elsewhere closes the panel.
        advance(200);
        EXPECT_EQ(window->grab().toImage().pixelColor(600, 500), page->grab().toImage().pixelColor(600, 500));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(600, 500));
        advance(200);
        EXPECT_TRUE(h.isClosed());
    }
}

TEST_F(DialogLayerTest, PageBoundDialogsHideWithTheirPageAndCloseWithoutAnimationWhenItGoes)
{
    auto *pageA = new QWidget(page);
    auto *pageB = new QWidget(page);
    host->setCurrentPage(pageA);
    int dismissed = 0;
    auto bound = DialogLayer::show({.builder = cardBuilder({300, 200}), .onDismiss = [&] { ++dismissed; }});
    auto unbound = DialogLayer::show({.builder = cardBuilder({300, 200}), .tag = QStringLiteral("free"), .bindPage = false});
    advance(200);

    host->setCurrentPage(pageB);
    EXPECT_TRUE(bound.overlay()->isHidden());
    EXPECT_FALSE(unbound.overlay()->isHidden());
    // A hidden dialog is not the topmost one.
    settle(DialogLayer::dismiss());
    EXPECT_TRUE(unbound.isClosed());
    EXPECT_TRUE(bound.isOpen());

    host->setCurrentPage(pageA);
    EXPECT_FALSE(bound.overlay()->isHidden());

    delete pageA;
    EXPECT_TRUE(bound.isClosed()); // no fade
    EXPECT_EQ(dismissed, 1);
    window.reset(); // closes the rest while the captured locals still exist
}

TEST_F(DialogLayerTest, ClosingTheHostClosesEverythingAndCompletesWaiters)
{
    int dismissed = 0;
    auto h = DialogLayer::show({.builder = cardBuilder({300, 200}), .onDismiss = [&] { ++dismissed; }});
    Tracked closed(h.closed());
    Tracked toast1(DialogLayer::showToast(QStringLiteral("一")));
    Tracked toast2(DialogLayer::showToast(QStringLiteral("二")));
    window.reset();
    EXPECT_TRUE(closed.done());
    EXPECT_TRUE(toast1.done());
    EXPECT_TRUE(toast2.done());
    EXPECT_EQ(dismissed, 1);
    // Without a host nothing is shown and nothing waits.
    int late = 0;
    auto none = DialogLayer::show({.builder = cardBuilder({10, 10}), .onDismiss = [&] { ++late; }});
    EXPECT_TRUE(none.isClosed());
    vt->runPending();
    EXPECT_EQ(late, 1);
}

TEST_F(DialogLayerTest, ADialogCanCloseItselfFromItsOwnClickHandler)
{
    int dismissed = 0;
    auto h = DialogLayer::show({.builder = [](const DialogHandle &handle) {
                                    auto *b = new QPushButton(QStringLiteral("确定"));
                                    b->setFixedSize(76, 30);
                                    QObject::connect(b, &QPushButton::clicked, b, [handle] { handle.close(); });
                                    return b;
                                },
                                .onDismiss = [&] { ++dismissed; },
                                .animation = DialogAnimation::None});
    advance(0);
    QTest::mouseClick(h.content(), Qt::LeftButton);
    EXPECT_TRUE(h.isClosed());
    EXPECT_EQ(dismissed, 1);
    advance(0); // deferred deletion of the content runs safely afterwards
}

TEST_F(DialogLayerTest, APermanentOverlayOutlivesPagesAndGeneralDismissalsAndClosesOnlyWhenForced)
{
    auto *pageA = new QWidget(page);
    auto *pageB = new QWidget(page);
    host->setCurrentPage(pageA);
    auto floating = DialogLayer::show({.builder = cardBuilder({50, 50}, QStringLiteral("floating")),
                                       .maskColor = QColor(Qt::transparent),
                                       .tag = QStringLiteral("floating"),
                                       .clickMaskDismiss = false,
                                       .usePenetrate = true,
                                       .permanent = true});
    advance(200);
    // It is not a dialog below the next one: that one gets the plain mask.
    auto plain = DialogLayer::show({.builder = cardBuilder({300, 200}, QStringLiteral("plain")),
                                    .tag = QStringLiteral("plain")});
    EXPECT_EQ(plain.maskColor(), ThemeUtil::dialogMaskColor());
    advance(200);

    // Route changes and the page going leave it on screen.
    host->setCurrentPage(pageB);
    EXPECT_TRUE(floating.isVisible());
    delete pageA;
    EXPECT_TRUE(floating.isOpen());

    // An untagged dismiss takes the dialog above, then finds nothing to take.
    settle(DialogLayer::dismiss());
    EXPECT_TRUE(plain.isClosed());
    EXPECT_FALSE(DialogLayer::isShowing());
    settle(DialogLayer::dismiss());
    auto other = DialogLayer::show({.builder = cardBuilder({300, 200}), .tag = QStringLiteral("other")});
    settle(DialogLayer::dismissAll());
    EXPECT_TRUE(other.isClosed());
    EXPECT_TRUE(floating.isOpen());
    // Its tag alone does not close it; forced it does.
    settle(DialogLayer::dismiss(QStringLiteral("floating")));
    EXPECT_TRUE(floating.isOpen());
    settle(DialogLayer::dismiss(QStringLiteral("floating"), true));
    EXPECT_TRUE(floating.isClosed());
}

TEST_F(DialogLayerTest, APassThroughOverlayTakesThePointerOnlyInsideItsHitRegion)
{
    int pageClicks = 0;
    struct ClickCounter : QObject {
        int &count;
        explicit ClickCounter(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress) ++count;
            return false;
        }
    } counter(pageClicks);
    page->installEventFilter(&counter);
    int buttonClicks = 0;
    auto floating = DialogLayer::show({.builder = [&](const DialogHandle &) -> QWidget * {
                                           auto *b = new QPushButton(QStringLiteral("拼字"));
                                           b->setFixedSize(50, 50);
                                           QObject::connect(b, &QPushButton::clicked, [&] { ++buttonClicks; });
                                           return b;
                                       },
                                       .maskColor = QColor(Qt::transparent),
                                       .tag = QStringLiteral("floating"),
                                       .clickMaskDismiss = false,
                                       .usePenetrate = true,
                                       .permanent = true});
    advance(200);
    const QRect button(floating.content()->mapTo(floating.overlay(), QPoint(0, 0)), QSize(50, 50));
    // Everything passes through at first.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_EQ(pageClicks, 1);
    floating.setHitRegion(QRegion(button));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(pageClicks, 1);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pageClicks, 2);
    window.reset();
}

// A fading toast repaints only its own box: a clear mask has nothing to redraw, and a
// window-wide repaint would redraw the page beneath it (a long chapter, say) every frame.
TEST_F(DialogLayerTest, AFadingToastRepaintsOnlyWhatLiesUnderItsBox)
{
    struct PaintRecorder : QWidget {
        QRegion painted;
        int paints = 0;
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *event) override
        {
            painted += event->region();
            ++paints;
        }
    };
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *below = new PaintRecorder;
    layout->addWidget(below);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();

    Tracked toast(DialogLayer::showToast(QStringLiteral("暂时无法连接服务，请稍后再试")));
    advance(16);
    QApplication::processEvents();
    const DialogHandle handle = DialogLayer::currentToast();
    ASSERT_TRUE(handle.isOpen());
    const QRect box(below->mapFrom(window.get(), handle.content()->mapTo(window.get(), QPoint(0, 0))), handle.content()->size());
    ASSERT_FALSE(box.isEmpty());

    // Frames of the fade in: each repaints at most the box.
    below->painted = QRegion();
    below->paints = 0;
    for (int frame = 0; frame < 6; ++frame) {
        advance(16);
        QApplication::processEvents();
    }
    ASSERT_LT(handle.opacity(), 1.0);
    EXPECT_GT(below->paints, 0) << "the box is translucent: what lies under it shows through";
    EXPECT_TRUE((below->painted - QRegion(box.adjusted(-2, -2, 2, 2))).isEmpty())
        << "painted beyond the toast: " << below->painted.boundingRect().width() << "x"
        << below->painted.boundingRect().height();
    window.reset();
}
