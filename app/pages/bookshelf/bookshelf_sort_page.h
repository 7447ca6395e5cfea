#pragma once

// "作品排序" ("/bookSort"): the top level of the writing desk (empty group id: books and
// groups together) or one group's books, ordered by dragging cards. A drop shows the
// new order at once and stores it; dragging is off while a save runs. Leaving waits for
// the running save, then closes the page. Visibility changes and a finished sync reload
// the order, after any drag or save.

#include "event/event_bus.h"
#include "pages/bookshelf/logics/bookshelf_sort_logic.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"

#include <memory>
#include <vector>

class BookshelfSortGridView;

class BookshelfSortPage : public BookshelfNestedPage {
public:
    static constexpr const char *kHint = "*拖拽书籍或分组，完成排序";

    BookshelfSortPage(QString groupId, std::shared_ptr<BookshelfEnvironment> environment = {}, QWidget *parent = nullptr);
    ~BookshelfSortPage() override;

    const std::shared_ptr<BookshelfSortLogic> &logic() const { return m_logic; }
    BookshelfSortGridView *grid() const { return m_grid; }
    const QString &groupId() const { return m_groupId; }
    bool isFinishing() const { return m_finishing; }

    // The back button: once the running save has ended, the page closes.
    void finishSorting();
    void refreshContentVisibility();

private:
    void rebuild();
    void onSortError(const QString &message, const QString &error);

    QString m_groupId;
    std::shared_ptr<BookshelfEnvironment> m_environment;
    std::shared_ptr<BookshelfSortLogic> m_logic;
    BookshelfSortGridView *m_grid = nullptr;
    bool m_finishing = false;
    std::vector<EventSubscription> m_subscriptions;
};
