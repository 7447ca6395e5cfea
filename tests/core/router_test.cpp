/*
 * Drives a core::Router through one push and one pop on virtual time, so that a 280 ms slide can
 * be looked at halfway. The pages are plain labels whose text shows the arguments they were built
 * with. A coroutine waits on the push and stores what the pop hands back, while an observer
 * records each route as it becomes visible or hidden.
 */
#include "core/router.h"
#include "virtual_time.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
core::Router::Route page(const QString &text, int transitionMs = 0)
{
    // An invalid QVariant turns into an empty string, so a page opened without arguments shows
    // just `text`.
    return {[text](const QVariant &args) { return new QLabel(text + args.toString()); }, transitionMs};
}
} // namespace

TEST(Router, PushSlidesUpPopReturnsTheResultAndTheInitialPageStays)
{
    auto vt = testenv::VirtualTime::install();
    core::Router router;
    router.resize(800, 600);
    router.addRoute(QStringLiteral("/"), page(QStringLiteral("main")));
    router.addRoute(QStringLiteral("/bookEditor"), page(QStringLiteral("editor "), 280));
    QStringList seen;
    // Added before the initial route is set, so that the first "/+" is recorded.
    router.addObserver([&](const QString &r, bool v) { seen << r + (v ? QStringLiteral("+") : QStringLiteral("-")); });
    router.setInitialRoute(QStringLiteral("/"));
    EXPECT_FALSE(router.pop()) << "the initial page is never popped";
    QWidget *main = router.currentPage();

    QVariant result;
    bool finished = false;
    // Runs up to the co_await at once, so the editor is already the current page on the next
    // statement.
    auto opened = [](core::Router *r, QVariant *out, bool *fin) -> QCoro::Task<> {
        *out = co_await r->push(QStringLiteral("/bookEditor"), QStringLiteral("42"));
        *fin = true;
    }(&router, &result, &finished);

    auto *editor = qobject_cast<QLabel *>(router.currentPage());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("editor 42"));
    EXPECT_TRUE(router.isAnimating());
    // 600 is the router's height: the page starts just below the visible area.
    EXPECT_EQ(editor->y(), 600);
    vt->advance(140);
    EXPECT_GT(editor->y(), 0);
    EXPECT_LT(editor->y(), 600);
    EXPECT_FALSE(main->isHidden()) << "shown under the sliding page";
    // 140 + 160 = 300 ms, past the 280 ms transition.
    vt->advance(160);
    EXPECT_EQ(editor->y(), 0);
    EXPECT_FALSE(router.isAnimating());
    EXPECT_TRUE(main->isHidden()) << "covered: nothing of it is painted under the editor";

    EXPECT_TRUE(router.pop(QStringLiteral("saved")));
    EXPECT_FALSE(main->isHidden()) << "shown again under the page sliding away";
    // No time has passed since the pop: the result reaches the caller before the page has slid
    // away.
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.toString(), QStringLiteral("saved"));
    EXPECT_EQ(router.stack(), QStringList{QStringLiteral("/")});
    vt->advance(300);
    // The route losing visibility is reported before the one gaining it, and the refused pop at
    // the start left no entry.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("/+"), QStringLiteral("/-"), QStringLiteral("/bookEditor+"),
                                 QStringLiteral("/bookEditor-"), QStringLiteral("/+")}));
}
