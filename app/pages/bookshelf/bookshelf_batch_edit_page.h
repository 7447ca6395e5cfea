#pragma once

// "批量操作" ("/bookBatchEdit"): the books lying on the writing desk (empty group id) or
// in one group, in the desk's card grid with their names; a click selects or unselects
// a card (a blue corner with a check marks it). "显隐操作" offers to hide or unhide the
// selected books, "移至分组" opens the move dialog and "删除选中" asks before moving the
// selected books to the trash; all do nothing (plain pointer, dimmed) without a
// selection. Groups are never listed.

#include "event/event_bus.h"
#include "pages/bookshelf/logics/bookshelf_batch_logic.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"

#include <memory>
#include <vector>

class BookshelfGridView;
class ContentVisibilityBatchButton;

class BookshelfBatchEditPage : public BookshelfNestedPage {
public:
    static constexpr int kMarkSize = 40;
    static constexpr double kMarkRadius = 10;

    BookshelfBatchEditPage(QString groupId, std::shared_ptr<BookshelfEnvironment> environment = {},
                           QWidget *parent = nullptr);
    ~BookshelfBatchEditPage() override;

    const std::shared_ptr<BookshelfBatchLogic> &logic() const { return m_logic; }
    BookshelfGridView *grid() const { return m_grid; }
    ContentVisibilityBatchButton *visibilityButton() const { return m_visibility; }
    BookshelfBarButton *moveButton() const { return m_move; }
    BookshelfBarButton *deleteButton() const { return m_delete; }

    void showSelectGroupDialog();
    void showDeleteDialog();

    // The selection mark in the top-right corner of a card.
    static void paintSelectionMark(QPainter &p, const QRectF &card);

private:
    void rebuild();

    std::shared_ptr<BookshelfEnvironment> m_environment;
    std::shared_ptr<BookshelfBatchLogic> m_logic;
    BookshelfGridView *m_grid = nullptr;
    ContentVisibilityBatchButton *m_visibility = nullptr;
    BookshelfBarButton *m_move = nullptr;
    BookshelfBarButton *m_delete = nullptr;
    std::vector<EventSubscription> m_subscriptions;
};
