#pragma once

// A bookshelf group's page ("/bookGroup"): the back title with the group's name, the
// group's books in the desk's card grid (or "暂无书籍"), the desk's book menu, and a page
// menu that creates books in the group, sorts and batch-edits its books, imports, and
// renames or dissolves the group; dissolving leaves the page, and the desk shows the
// books on its top level. It reloads after everything it opened has closed, on
// visibility changes and after a finished sync. A group that is gone or hidden from
// the author loads as none: an empty title, no cards, and the group entries do nothing.

#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_book_actions.h"
#include "pages/bookshelf/logics/bookshelf_group_logic.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"

#include <functional>
#include <memory>
#include <vector>

class BookshelfGridView;
class EmptyDataPlaceholder;
class QStackedLayout;

class BookshelfGroupPage : public BookshelfNestedPage {
public:
    static constexpr const char *kEmptyText = "暂无书籍";

    struct Options {
        QString groupId;
        std::shared_ptr<BookshelfEnvironment> environment{};
        // Pushes a nested route of the bookshelf and completes when it is popped.
        std::function<QCoro::Task<>(QString route, QString argument)> pushNested{};
    };

    explicit BookshelfGroupPage(Options options, QWidget *parent = nullptr);
    ~BookshelfGroupPage() override;

    const std::shared_ptr<BookshelfGroupLogic> &logic() const { return m_logic; }
    const BookshelfBookActions &bookActions() const { return m_actions; }
    BookshelfGridView *grid() const { return m_grid; }
    // The "暂无书籍" view; shown only for a loaded group without books.
    EmptyDataPlaceholder *emptyView() const { return m_empty; }
    bool showsEmptyView() const;
    BookshelfClickable *moreButton() const { return m_more; }

    QList<CustomPopoverMenuItem> moreMenuItems();
    void showMoreMenu();
    void showCreateBookDialog();
    void showRenameGroupDialog();
    void showDissolveGroupDialog();
    void pushSortPage();
    void pushBatchEditPage();
    void back();

private:
    void rebuild();
    void pushNested(const QString &route);

    Options m_options;
    std::shared_ptr<BookshelfGroupLogic> m_logic;
    BookshelfBookActions m_actions;
    QStackedLayout *m_stack = nullptr;
    BookshelfGridView *m_grid = nullptr;
    EmptyDataPlaceholder *m_empty = nullptr;
    BookshelfClickable *m_more = nullptr;
    std::vector<EventSubscription> m_subscriptions;
};
