// Replaced mind map documents are freed on a worker thread: a large text is held until the
// next turn of the event loop and then dropped by a worker, never by the thread that let
// it go; a small one is dropped at once; whatever still waits when its owner ends goes to
// a worker as well.

#include "pages/book/mind_maps/editor/mind_map_text_release.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace {

// A text whose last reference, once the test lets go of its own, shows which thread
// dropped it: the character array is freed by whoever holds the last copy, and the
// test's copy is detached exactly when every other one is gone.
struct TextReleaseProbe {
    QString kept;
    explicit TextReleaseProbe(qsizetype units) : kept(units, QLatin1Char('x')) {}
    QString copy() const { return kept; }
    bool othersGone() const { return kept.isDetached(); }
};

} // namespace

TEST(MindMapTextRelease, ALargeTextWaitsForTheNextTurnThenAWorkerDropsIt)
{
    MindMapTextRelease release;
    TextReleaseProbe large(MindMapTextRelease::kWorthAWorker);
    TextReleaseProbe small(MindMapTextRelease::kWorthAWorker - 1);
    release.later(small.copy());
    EXPECT_TRUE(small.othersGone()) << "a small text is dropped at once";
    release.later(large.copy());
    release.later(TextReleaseProbe(3 * MindMapTextRelease::kWorthAWorker).copy());
    EXPECT_EQ(release.waiting(), 2);
    // Held through this turn: a coroutine finishing in it may still refer to the text.
    EXPECT_FALSE(large.othersGone());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(large.othersGone());

    QCoreApplication::processEvents();
    EXPECT_EQ(release.waiting(), 0);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(large.othersGone()) << "the worker dropped its copy";

    // Each later text goes the same way.
    release.later(large.copy());
    EXPECT_EQ(release.waiting(), 1);
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(large.othersGone());
}

TEST(MindMapTextRelease, WhatStillWaitsWhenTheOwnerEndsGoesToAWorker)
{
    TextReleaseProbe large(MindMapTextRelease::kWorthAWorker * 2);
    {
        MindMapTextRelease release;
        release.later(large.copy());
        EXPECT_EQ(release.waiting(), 1);
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(large.othersGone());
    // The turn that would have handed it over finds its owner gone and does nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(large.othersGone());
}
