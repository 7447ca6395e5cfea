// The catalogue's rows, offsets, reveal targets and scroll state: plain values.

#include "pages/book/catalogue/list/book_menu_layout.h"
#include "pages/book/catalogue/list/book_menu_scroll_state.h"
#include "pages/book/catalogue/time/book_menu_time_text.h"

#include "entity/book/book_entity.h"
#include "scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The id doubles as the title, so a failed comparison names the chapter.
ChapterEntityPtr layoutChapter(const QString &id)
{
    auto c = std::make_shared<ChapterEntity>();
    c->id = id;
    c->bookId = QStringLiteral("b");
    c->title = id;
    return c;
}

// The chapters keep the order of the given ids. The layout takes its order from the list, as no
// sort value is set here.
VolumeEntityPtr layoutVolume(const QString &id, bool expanded, QStringList chapterIds)
{
    auto v = std::make_shared<VolumeEntity>();
    v->id = id;
    v->bookId = QStringLiteral("b");
    v->title = id;
    v->isExpanded = expanded;
    for (const QString &c : chapterIds) v->chapterList << layoutChapter(c);
    return v;
}

// Row ids carry the kind and the entity, as in "chapter:a", so comparing them checks both kind and
// order.
QStringList rowIds(const BookMenuLayout &layout)
{
    QStringList ids;
    for (const BookMenuRow &r : layout.rows()) ids << r.id();
    return ids;
}

TEST(BookMenuLayout, ChapterRowsInBothOrders)
{
    struct Case {
        const char *name;
        QList<VolumeEntityPtr> volumes;
        QStringList loose;
        bool descending;
        QStringList expected;
    };
    // Descending order reverses the volumes and the chapters inside them, and moves the create row
    // from the end of a group to its start. The loose chapters stay below the volumes either way.
    // A collapsed volume hides its create row along with its chapters. The loose group's create
    // row has no volume id after the colon, and its header appears only when there are volumes to
    // set it apart from.
    const Case cases[] = {
        {"two volumes ascending",
         {layoutVolume("v1", true, {"a", "b"}), layoutVolume("v2", true, {"c"})},
         {"l"},
         false,
         {"volume:v1", "chapter:a", "chapter:b", "create-chapter:v1", "volume:v2", "chapter:c", "create-chapter:v2",
          "ungrouped-header", "chapter:l", "create-chapter:"}},
        {"two volumes descending",
         {layoutVolume("v1", true, {"a", "b"}), layoutVolume("v2", true, {"c"})},
         {"l", "m"},
         true,
         {"volume:v2", "create-chapter:v2", "chapter:c", "volume:v1", "create-chapter:v1", "chapter:b", "chapter:a",
          "ungrouped-header", "create-chapter:", "chapter:m", "chapter:l"}},
        {"no volumes: no header", {}, {"a", "b"}, false, {"chapter:a", "chapter:b", "create-chapter:"}},
        {"volumes without loose chapters keep the header",
         {layoutVolume("v1", true, {})},
         {},
         false,
         {"volume:v1", "create-chapter:v1", "ungrouped-header", "create-chapter:"}},
        {"all collapsed",
         {layoutVolume("v1", false, {"a"}), layoutVolume("v2", false, {"b"})},
         {"l"},
         false,
         {"volume:v1", "volume:v2", "ungrouped-header", "chapter:l", "create-chapter:"}},
        {"empty book", {}, {}, true, {"create-chapter:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookEntity book;
        book.volumeList = c.volumes;
        for (const QString &id : c.loose) book.chapterList << layoutChapter(id);
        const BookMenuLayout layout = BookMenuLayout::chapters(book, c.descending);
        EXPECT_EQ(rowIds(layout), c.expected);
        // Asserted since the rest relies on one offset per row.
        ASSERT_EQ(layout.offsets().size(), layout.rows().size());
        // Looking up a row's id must lead back to its own index, which holds only while ids are
        // unique within a layout.
        for (int i = 0; i < layout.size(); ++i) EXPECT_EQ(layout.indexOf(layout.rows()[size_t(i)].id()), i);
    }
}

TEST(BookMenuLayout, OffsetsAndRowLookup)
{
    BookEntity book;
    book.volumeList << layoutVolume(QStringLiteral("v"), true, {QStringLiteral("a")});
    book.chapterList << layoutChapter(QStringLiteral("l"));
    // volume, chapter, create-chapter, header, chapter, create-chapter
    const BookMenuLayout layout = BookMenuLayout::chapters(book, false);
    // Rows are 50 high except the header of the loose group, which takes 22: it starts at 150 and
    // the next row at 172.
    EXPECT_EQ(layout.offsets(), (std::vector<double>{0, 50, 100, 150, 172, 222}));
    // The last row starts at 222 and adds its 50.
    EXPECT_EQ(layout.contentExtent(), 272);
    EXPECT_EQ(layout.rows()[3].type(), BookMenuRowType::ungroupedHeader);
    EXPECT_EQ(layout.indexOf(QStringLiteral("chapter:missing")), std::nullopt);

    // A row owns its top edge but not its bottom one, so 49.9 is still row 0 and 50 is row 1.
    // Positions above the content give the first row and positions below it the last.
    const std::pair<double, int> hits[] = {{-5, 0}, {0, 0}, {49.9, 0}, {50, 1}, {171.9, 3}, {172, 4}, {10000, 5}};
    for (const auto &[y, row] : hits) EXPECT_EQ(layout.rowAt(y), row) << y;
    // With no rows there is nothing to clamp to, so the result is -1 and callers have to check for
    // it before indexing.
    EXPECT_EQ(BookMenuLayout().rowAt(0), -1);

    // Outlines keep the order they are given in and get neither a header nor a create row, hence 2
    // × 50 for the extent.
    const BookMenuLayout outlines = BookMenuLayout::outlines({layoutChapter("o2"), layoutChapter("o1")});
    EXPECT_EQ(rowIds(outlines), (QStringList{"chapter:o2", "chapter:o1"}));
    EXPECT_EQ(outlines.contentExtent(), 100);
}

TEST(BookMenuLayout, RevealAndClampTargets)
{
    // 20 chapter rows: offsets 0, 50, …, 950; content 1000 (create row at 1000 → 1050).
    BookEntity book;
    for (int i = 0; i < 20; ++i) book.chapterList << layoutChapter(QString::number(i));
    const BookMenuLayout layout = BookMenuLayout::chapters(book, false);
    ASSERT_EQ(layout.contentExtent(), 1050);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char *name;
        bool alignTop;
        std::optional<QString> rowId;
        double current;
        double viewport;
        double expected;
    };
    // The largest offset is 1050 - 300 = 750. Centring the create row gives 1000 - 125 = 875,
    // which is cut to 750. Row 3 covers 150 to 200 and already lies within 100 to 400, so it moves
    // only when the top is asked for. A missing id means the top, whereas an unknown id leaves the
    // offset where it was, within bounds. Viewports that are not positive and finite give 0 before
    // any row is considered.
    const Case cases[] = {
        {"centred: 500 - (300 - 50) / 2", false, QStringLiteral("chapter:10"), 0, 300, 375},
        {"aligned to the top", true, QStringLiteral("chapter:10"), 0, 300, 500},
        {"visible row stays", false, QStringLiteral("chapter:3"), 100, 300, 100},
        {"visible row aligned moves to the top", true, QStringLiteral("chapter:3"), 100, 300, 150},
        {"last row clamped to the end", false, QStringLiteral("create-chapter:"), 0, 300, 750},
        {"no row id: the top", false, std::nullopt, 400, 300, 0},
        {"unknown row keeps the clamped offset", false, QStringLiteral("chapter:x"), 5000, 300, 750},
        {"zero viewport", false, QStringLiteral("chapter:10"), 400, 0, 0},
        {"negative viewport", true, QStringLiteral("chapter:10"), 400, -1, 0},
        {"infinite viewport", false, QStringLiteral("chapter:10"), 400, inf, 0},
        {"NaN viewport", false, QStringLiteral("chapter:10"), 400, nan, 0},
        {"NaN offset", false, QStringLiteral("chapter:x"), nan, 300, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout.revealOffset(c.alignTop, c.rowId, c.current, c.viewport), c.expected);
    }

    // Content shorter than the viewport never scrolls.
    BookEntity shortBook;
    shortBook.chapterList << layoutChapter(QStringLiteral("only"));
    const BookMenuLayout shortLayout = BookMenuLayout::chapters(shortBook, false);
    // The create row starts at 50, but the content is just 100 high in a viewport of 300, so the
    // largest offset is 0 and even alignment to the top cannot scroll.
    EXPECT_EQ(shortLayout.revealOffset(true, QStringLiteral("create-chapter:"), 0, 300), 0);
    EXPECT_EQ(shortLayout.clampOffset(80, 300), 0);
    EXPECT_EQ(layout.clampOffset(-10, 300), 0);
    // An infinite offset counts as invalid and goes to 0. It is not treated as a very large one,
    // which would end at 750.
    EXPECT_EQ(layout.clampOffset(inf, 300), 0);
}

TEST(BookMenuScrollState, PendingRequestIsValidatedConsumedByIdentityAndFollowsRenamedRows)
{
    BookEntity book;
    for (int i = 0; i < 20; ++i) book.chapterList << layoutChapter(QString::number(i));
    const BookMenuLayout layout = BookMenuLayout::chapters(book, false);

    BookMenuScrollState state;
    // Far beyond the 750 that the content allows, as when rows have gone since the offset was
    // remembered.
    state.offset = 4000;
    // No request: the remembered offset clamped to the content; bad viewports give 0.
    EXPECT_EQ(state.initialOffset(layout, 300), 750);
    EXPECT_EQ(state.initialOffset(layout, std::numeric_limits<double>::quiet_NaN()), 0);

    // The callbacks below capture this by reference, so flipping it later makes requests stale
    // that were already made.
    bool current = true;
    state.reveal(QStringLiteral("chapter:10"), {.alignTop = false, .animated = true, .isCurrent = [&current] { return current; }});
    const BookMenuScrollRequestPtr first = state.pending();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->animated);
    // A newer reveal replaces the older one; the older is no longer consumable.
    state.reveal(QStringLiteral("chapter:12"), {.isCurrent = [&current] { return current; }});
    // Consuming compares the request object itself. A view that finishes an old scroll therefore
    // cannot clear the newer one.
    EXPECT_FALSE(state.consume(first));
    const BookMenuScrollRequestPtr second = state.pending();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // An identity repair keeps the request and its options under the new row id.
    state.replaceRowIds({{QStringLiteral("chapter:12"), QStringLiteral("chapter:5")}});
    const BookMenuScrollRequestPtr repaired = state.pending();
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->rowId, QStringLiteral("chapter:5"));
    // No pending row has this id, so the very same request stays in place.
    state.replaceRowIds({{QStringLiteral("chapter:99"), QStringLiteral("chapter:1")}});
    EXPECT_EQ(state.pending(), repaired);

    // A stale request is dropped when validated.
    current = false;
    EXPECT_FALSE(state.pending());
    EXPECT_EQ(state.initialOffset(layout, 300), 750);

    // A pending reveal decides the initial offset and is consumed by it.
    current = true;
    state.offset = 0;
    // Made without a callback, so nothing can make it stale. Row 10 then lands at 375, the centred
    // position, which shows that alignment to the top is off by default.
    state.reveal(QStringLiteral("chapter:10"));
    EXPECT_EQ(state.initialOffset(layout, 300), 375);
    EXPECT_FALSE(state.pending());

    state.reveal(QStringLiteral("chapter:10"));
    state.cancel();
    EXPECT_FALSE(state.pending());
    // Still 0 although 375 was handed out above: neither taking the initial offset nor cancelling
    // writes the remembered one.
    EXPECT_EQ(state.offset, 0);
}

TEST(BookMenuScrollState, RevealStepAnimatesOnlyShortVisibleMoves)
{
    using Kind = BookMenuRevealStep::Kind;
    struct Case {
        const char *name;
        double current, target, viewport;
        bool animated, reduceMotion;
        Kind expected;
    };
    // Distances below half a pixel count as arrived. The limit for animating is twice the viewport
    // and includes the edge: with 300, a move of 600 animates and 600.5 jumps. Reduced motion wins
    // over a request to animate.
    const Case cases[] = {
        {"under half a pixel stays", 100, 100.3, 300, true, false, Kind::none},
        {"exactly there", 100, 100, 300, false, false, Kind::none},
        {"animated within two viewports", 0, 600, 300, true, false, Kind::animate},
        {"beyond two viewports jumps", 0, 600.5, 300, true, false, Kind::jump},
        {"not animated jumps", 0, 200, 300, false, false, Kind::jump},
        {"reduced motion jumps", 0, 200, 300, true, true, Kind::jump},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BookMenuRevealStep step = BookMenuRevealStep::plan(c.current, c.target, c.viewport, c.animated, c.reduceMotion);
        EXPECT_EQ(step.kind, c.expected);
        // The target comes back unchanged for each kind, even when no move is needed.
        EXPECT_EQ(step.target, c.target);
    }
    EXPECT_EQ(BookMenuRevealStep::easeOutCubic(0), 0);
    EXPECT_EQ(BookMenuRevealStep::easeOutCubic(1), 1);
    // One minus the cube of the remaining half: 1 - 0.125 = 0.875.
    EXPECT_DOUBLE_EQ(BookMenuRevealStep::easeOutCubic(0.5), 0.875);
    // Progress past the end is held at 1, so a late frame cannot overshoot the target.
    EXPECT_EQ(BookMenuRevealStep::easeOutCubic(2), 1);
}

TEST(BookMenuTimeText, ChosenTimeOrUnknownWord)
{
    // The text is in local time, so the zone is fixed for the test. Otherwise the expected hours
    // would depend on the machine.
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    const qint64 created = 1767574800000; // 2026-01-05 09:00 in UTC+8
    // Ninety minutes later, which turns 09:00 into 10:30.
    const qint64 updated = created + 90 * 60 * 1000;
    EXPECT_EQ(book_menu_time_text::format(created, updated, false), QStringLiteral("2026-01-05 10:30"));
    EXPECT_EQ(book_menu_time_text::format(created, updated, true), QStringLiteral("2026-01-05 09:00"));
    // The flag picks the creation time, and a value of 0 or below gives the unknown word for the
    // chosen kind. The other time is not used as a substitute, and its being missing does no harm.
    EXPECT_EQ(book_menu_time_text::format(0, updated, true), QStringLiteral("创建时间未知"));
    EXPECT_EQ(book_menu_time_text::format(0, updated, false), QStringLiteral("2026-01-05 10:30"));
    EXPECT_EQ(book_menu_time_text::format(created, -1, false), QStringLiteral("修改时间未知"));
}

} // namespace
