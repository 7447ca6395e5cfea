// The pet scene's small services that need no account: the floating pet's geometry,
// the courtyard dialog's session (panels, owned dialogs, back and close) and the
// route observer on a real router.

#include "await.h"
#include "virtual_time.h"

#include "core/router.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/floating/pet_overlay_geometry.h"
#include "pages/pet/kit/pet_window_insets.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using Result = std::optional<QVariant>;

TEST(PetOverlayGeometry, AvailableClampRestoreAndCollapse)
{
    struct Case {
        QSizeF size;
        QMarginsF insets;
        PetOverlayBounds expected;
    };
    const Case cases[] = {
        {{300, 100}, {}, {8, 12, 212, 12}},              // the top margin gives way to the bottom
        {{1200, 800}, {}, {8, 56, 1112, 712}},
        {{1200, 800}, {10, 20, 30, 40}, {18, 76, 1082, 672}},
        {{50, 40}, {}, {8, 0, 8, 0}},                    // never inside out
        {{50, 40}, {5, 30, 0, 0}, {13, 30, 13, 30}},
    };
    for (const Case &c : cases) {
        const PetOverlayBounds b = PetOverlayGeometry::available(c.size, c.insets);
        EXPECT_EQ(b, c.expected) << c.size.width() << "x" << c.size.height() << " -> " << b.left << "," << b.top << ","
                                 << b.right << "," << b.bottom;
        EXPECT_LE(b.left, b.right);
        EXPECT_LE(b.top, b.bottom);
    }

    const PetOverlayBounds wide = PetOverlayGeometry::available({1200, 800});
    EXPECT_EQ(PetOverlayGeometry::clamp(wide, {-50, 2000}), QPointF(8, 712));
    EXPECT_EQ(PetOverlayGeometry::clamp(wide, {500, 300}), QPointF(500, 300));
    // left + 16 collapses, left + 17 does not; the same at the right side.
    EXPECT_TRUE(PetOverlayGeometry::shouldCollapse(wide, {wide.left + 16, 300}));
    EXPECT_FALSE(PetOverlayGeometry::shouldCollapse(wide, {wide.left + 17, 300}));
    EXPECT_TRUE(PetOverlayGeometry::shouldCollapse(wide, {wide.right - 16, 300}));
    EXPECT_FALSE(PetOverlayGeometry::shouldCollapse(wide, {wide.right - 17, 300}));

    // Ratios and restore are each other's inverse inside the span, and clamp outside it.
    for (const QPointF p : {QPointF(8, 56), QPointF(560, 384), QPointF(1112, 712), QPointF(100, 700)}) {
        const QPointF back = PetOverlayGeometry::restore(wide, PetOverlayGeometry::xRatio(wide, p.x()),
                                                         PetOverlayGeometry::ratio(wide, p.y()));
        EXPECT_NEAR(back.x(), p.x(), 1e-9);
        EXPECT_NEAR(back.y(), p.y(), 1e-9);
    }
    EXPECT_EQ(PetOverlayGeometry::restore(wide, -1, 3), QPointF(8, 712));
    EXPECT_DOUBLE_EQ(PetOverlayGeometry::ratio(wide, 0), 0.0);
    EXPECT_DOUBLE_EQ(PetOverlayGeometry::xRatio(wide, 5000), 1.0);
    // An empty span answers the middle.
    const PetOverlayBounds flat = PetOverlayGeometry::available({300, 100});
    EXPECT_DOUBLE_EQ(PetOverlayGeometry::ratio(flat, 12), 0.5);
    EXPECT_DOUBLE_EQ(PetOverlayGeometry::xRatio(PetOverlayGeometry::available({50, 40}), 8), 0.5);
    EXPECT_EQ(PetOverlayGeometry::restore(flat, 0.3, 0.9).y(), 12);
}

class PetDialogSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 800, 600);
        window->show();
        HUDUtil::init();
    }
    void TearDown() override
    {
        PetDialogSession::setCurrent(nullptr);
        window.reset();
        vt->runPending();
    }
    // Runs a task to its end while frames and fades go on.
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
        bool done = false;
        auto runner = [&]() -> QCoro::Task<> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                out = co_await std::move(task);
            }
            done = true;
        };
        QCoro::Task<> running = runner();
        EXPECT_TRUE(testenv::pumpFrames(*vt, [&] { return done; }));
        if constexpr (!std::is_void_v<T>) return *out;
    }
    // Presents a panel and keeps its result where the test can read it.
    std::shared_ptr<std::optional<Result>> present(PetDialogSession &session, const QString &tag,
                                                   std::function<QCoro::Task<bool>()> onBack = {})
    {
        auto slot = std::make_shared<std::optional<Result>>();
        auto waiting = [](PetDialogSession &s, QString t, std::function<QCoro::Task<bool>()> back,
                          std::shared_ptr<std::optional<Result>> into) -> QCoro::Task<> {
            *into = co_await s.present(t, [] { return new QLabel; }, std::move(back));
        };
        core::spawnDetached(waiting(session, tag, std::move(onBack), slot), QStringLiteral("test"));
        return slot;
    }
    static QStringList tags(const PetDialogSession &s)
    {
        QStringList out;
        for (const PetDialogPanel &p : s.panels()) out << p.tag;
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
};

TEST_F(PetDialogSessionTest, PanelsDismissAndPresent)
{
    auto session = PetDialogSession::create();
    int told = 0;
    auto sub = session->listen([&] { ++told; });
    auto a = present(*session, QStringLiteral("a"));
    auto b = present(*session, QStringLiteral("b"));
    auto c = present(*session, QStringLiteral("c"));
    EXPECT_EQ(tags(*session), QStringList({"a", "b", "c"}));
    EXPECT_EQ(told, 3);
    // A tag already open answers none and shows nothing.
    EXPECT_EQ(finish(session->present(QStringLiteral("b"), [] { return new QLabel; })), std::nullopt);
    EXPECT_EQ(tags(*session).size(), 3);

    // Dismissing the second of three: the second gets the result, the third none.
    session->dismiss(QStringLiteral("b"), QVariant(42));
    EXPECT_EQ(tags(*session), QStringList({"a"}));
    ASSERT_TRUE(b->has_value() && c->has_value());
    EXPECT_EQ(**b, QVariant(42));
    EXPECT_EQ(**c, std::nullopt);
    EXPECT_FALSE(a->has_value());
    EXPECT_EQ(told, 4);
    session->dismiss(QStringLiteral("zzz"));
    EXPECT_EQ(told, 4);

    // Two sessions never share an id; `own` prefixes it and keeps the first place.
    auto other = PetDialogSession::create();
    EXPECT_NE(other->id(), session->id());
    EXPECT_EQ(session->own(QStringLiteral("menu"), PetDialogSession::EntryKind::popup), session->id() + QStringLiteral(".menu"));
    session->own(QStringLiteral("hint"));
    session->own(QStringLiteral("menu"));
    ASSERT_EQ(session->owned().size(), 2);
    EXPECT_EQ(session->owned()[0].first, session->id() + QStringLiteral(".menu"));
    EXPECT_EQ(session->owned()[0].second, PetDialogSession::EntryKind::dialog);

    // Close completes what is open with none; present after close answers none.
    finish(session->close());
    ASSERT_TRUE(a->has_value());
    EXPECT_EQ(**a, std::nullopt);
    EXPECT_TRUE(session->panels().isEmpty());
    EXPECT_EQ(finish(session->present(QStringLiteral("x"), [] { return new QLabel; })), std::nullopt);
    EXPECT_TRUE(session->panels().isEmpty());
    EXPECT_EQ(told, 4);
}

TEST_F(PetDialogSessionTest, BackTable)
{
    struct Case {
        const char *name;
        std::optional<bool> handlerAnswer; // none: no handler
        bool keeps;
    };
    const Case cases[] = {{"a handler answering true", true, true},
                          {"a handler answering false", false, false},
                          {"no handler", std::nullopt, false}};
    for (const Case &c : cases) {
        auto session = PetDialogSession::create();
        present(*session, QStringLiteral("root"));
        std::function<QCoro::Task<bool>()> handler;
        int asked = 0;
        if (c.handlerAnswer) {
            handler = [&asked, answer = *c.handlerAnswer]() -> QCoro::Task<bool> {
                ++asked;
                co_return answer;
            };
        }
        present(*session, QStringLiteral("top"), handler);
        EXPECT_TRUE(finish(session->back())) << c.name;
        // The finished request let go of the session: the test's is the only owner left.
        EXPECT_EQ(session.use_count(), 1) << c.name;
        EXPECT_EQ(session->contains(QStringLiteral("top")), c.keeps) << c.name;
        EXPECT_TRUE(session->contains(QStringLiteral("root"))) << c.name;
        EXPECT_EQ(asked, c.handlerAnswer ? 1 : 0) << c.name;
    }

    // No panel: without a root action the request is not handled; with one it runs.
    auto empty = PetDialogSession::create();
    EXPECT_FALSE(finish(empty->back()));
    int rootBacks = 0;
    empty->setRootBackAction([&] { ++rootBacks; });
    EXPECT_TRUE(finish(empty->back()));
    EXPECT_EQ(rootBacks, 1);

    // Simultaneous requests share one answer: the handler is asked once and only the top
    // panel goes, even when the handler waits.
    auto session = PetDialogSession::create();
    present(*session, QStringLiteral("one"));
    core::Completer<bool> answer;
    int asked = 0;
    present(*session, QStringLiteral("two"), [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return co_await answer;
    });
    bool firstDone = false, secondDone = false;
    auto ask = [session](bool &flag) -> QCoro::Task<> {
        co_await session->back();
        flag = true;
    };
    QCoro::Task<> first = ask(firstDone);
    QCoro::Task<> second = ask(secondDone);
    vt->runPending();
    EXPECT_EQ(asked, 1);
    answer.complete(false);
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return firstDone && secondDone; }));
    EXPECT_EQ(tags(*session), QStringList({"one"}));
    // A closed session answers true and changes nothing.
    finish(session->close());
    EXPECT_TRUE(finish(session->back()));
}

TEST_F(PetDialogSessionTest, CloseDismissesOwnedDialogsNewestFirstThenTheRootOnce)
{
    auto session = PetDialogSession::create();
    PetDialogSession::setCurrent(session);
    // Shared with the dismissal callbacks: the dialogs left open close after this test.
    auto closedLog = std::make_shared<QStringList>();
    QStringList &closed = *closedLog;
    auto show = [closedLog](const QString &tag, bool attached) {
        DialogOptions o;
        o.builder = [](const DialogHandle &) { return new QLabel(QStringLiteral("宠物")); };
        o.tag = tag;
        o.onDismiss = [closedLog, tag] { *closedLog << tag; };
        return attached ? DialogLayer::attach(nullptr, std::move(o)) : DialogLayer::show(std::move(o));
    };
    show(QStringLiteral("pet.root"), false);
    show(session->own(QStringLiteral("shop")), false);
    show(session->own(QStringLiteral("menu"), PetDialogSession::EntryKind::popup), true);
    // Shown under its full tag as the other kind: not this session's entry.
    show(session->own(QStringLiteral("hint"), PetDialogSession::EntryKind::popup), false);
    show(QStringLiteral("someone.else"), false);
    testenv::pumpFrames(*vt);
    auto panel = present(*session, QStringLiteral("wardrobe"));

    QCoro::Task<> one = session->close();
    QCoro::Task<> two = session->close(); // nothing more
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return closed.contains(QStringLiteral("pet.root")); }));
    testenv::pumpFrames(*vt);
    const QString id = session->id();
    EXPECT_EQ(closed, QStringList({id + ".menu", id + ".shop", "pet.root"}));
    EXPECT_TRUE(DialogLayer::isShowing(id + ".hint"));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("someone.else")));
    ASSERT_TRUE(panel->has_value());
    EXPECT_EQ(**panel, std::nullopt);

    // The current holder tells its listeners.
    int told = 0;
    auto sub = PetDialogSession::currentListenable().listen([&] { ++told; });
    PetDialogSession::setCurrent(nullptr);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(PetDialogSession::current(), nullptr);
}

TEST_F(PetDialogSessionTest, InsetsFollowTheCurrentSessionsBox)
{
    auto *inner = new QWidget(window.get());
    PetWindowInsets none = PetWindowInsets::of(inner);
    EXPECT_EQ(none.size, QSizeF(800, 600));
    EXPECT_EQ(none.insets, QMarginsF());
    auto session = PetDialogSession::create();
    session->setRect(QRect(QPoint(100, 50), QPoint(699, 549)));
    PetDialogSession::setCurrent(session);
    const PetWindowInsets in = PetWindowInsets::of(inner);
    EXPECT_EQ(in.insets, QMarginsF(100, 50, 100, 50));
    EXPECT_EQ(in.keyboard, 0);
    session->setRect(QRect(-20, -10, 900, 700)); // beyond the window: no negative insets
    EXPECT_EQ(PetWindowInsets::of(inner).insets, QMarginsF(0, 0, 0, 0));
}

class PetRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        router = std::make_unique<core::Router>();
        for (const char *name : {"/", "/bookEditor", "/settings"})
            router->addRoute(QString::fromLatin1(name), {[](const QVariant &) { return new QWidget; }, 0});
        petRouteObserver().attach(router.get());
        sub = petRouteObserver().listen([this] {
            ++told;
            EXPECT_FALSE(inside) << "told inside a change";
        });
    }
    void TearDown() override
    {
        sub.cancel();
        petRouteObserver().detach();
        router.reset();
        vt->runPending();
    }
    void push(const QString &name)
    {
        inside = true;
        QCoro::Task<QVariant> pushed = router->push(name);
        Q_UNUSED(pushed);
        inside = false;
    }
    static QStringList names()
    {
        QStringList out;
        for (const PetRoute &r : petRouteObserver().routes()) out << r.name;
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<core::Router> router;
    PetChangeNotifier::Subscription sub;
    int told = 0;
    bool inside = false;
};

TEST_F(PetRoutes, FollowsTheRouterAndSettlesAfterTheFrame)
{
    router->setInitialRoute(QStringLiteral("/"));
    push(QStringLiteral("/bookEditor"));
    push(QStringLiteral("/settings"));
    EXPECT_EQ(names(), QStringList({"/", "/bookEditor", "/settings"}));
    EXPECT_EQ(petRouteObserver().name(), QStringLiteral("/settings"));
    ASSERT_TRUE(petRouteObserver().route().has_value());
    EXPECT_EQ(petRouteObserver().route()->page, router->currentPage());
    // Nothing told yet: the changes settle after the frame, all at once.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(petRouteObserver().revision(), 0);
    vt->runPending();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(petRouteObserver().revision(), 3);

    // Popped: the page below names the top again.
    router->pop();
    EXPECT_EQ(petRouteObserver().name(), QStringLiteral("/bookEditor"));
    vt->runPending();
    EXPECT_EQ(told, 2);

    // A route that is no page (a popup) is the top route but never the page's name.
    const PetRoute popup = PetRouteObserver::makeRoute(QStringLiteral("menu"), false);
    petRouteObserver().didPush(popup);
    EXPECT_EQ(petRouteObserver().route()->id, popup.id);
    EXPECT_EQ(petRouteObserver().name(), QStringLiteral("/bookEditor"));

    // Pushing a tracked route moves it to the top instead of adding it twice.
    const PetRoute editor = petRouteObserver().routes()[1];
    petRouteObserver().didPush(editor);
    EXPECT_EQ(names(), QStringList({"/", "menu", "/bookEditor"}));
    // The same name pushed again is another route.
    push(QStringLiteral("/bookEditor"));
    EXPECT_EQ(names(), QStringList({"/", "menu", "/bookEditor", "/bookEditor"}));
    EXPECT_NE(petRouteObserver().route()->id, editor.id);

    // Replace swaps in place; an untracked old route appends.
    const PetRoute other = PetRouteObserver::makeRoute(QStringLiteral("other"), false);
    petRouteObserver().didReplace(popup, other);
    EXPECT_EQ(names(), QStringList({"/", "other", "/bookEditor", "/bookEditor"}));
    petRouteObserver().didReplace(std::nullopt, PetRouteObserver::makeRoute(QStringLiteral("late"), false));
    EXPECT_EQ(names().last(), QStringLiteral("late"));
    petRouteObserver().didPop(petRouteObserver().routes().last());

    // The initial route replaces the whole stack.
    router->setInitialRoute(QStringLiteral("/settings"));
    EXPECT_EQ(names(), QStringList({"/settings"}));
    EXPECT_EQ(petRouteObserver().route()->page, router->currentPage());
    router->setInitialRoute(QStringLiteral("/settings")); // same name, a new page: a new route
    EXPECT_EQ(names(), QStringList({"/settings"}));
    EXPECT_EQ(petRouteObserver().route()->page, router->currentPage());
    const int before = told;
    vt->runPending();
    EXPECT_EQ(told, before + 1);
}

} // namespace
