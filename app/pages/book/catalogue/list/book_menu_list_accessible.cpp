/*
 * Gives screen readers a tree for a list whose rows have no widgets: one interface for the list
 * and one for a row in view. A row item holds only the list pointer and a row id, and finds its
 * index in the current layout at every question, so a rebuilt layout leaves no stale row behind.
 * The list interface makes items on demand and remembers their cache ids. The widget calls adopt
 * once its base is built, then rowsChanged after changes of rows or offset, which deletes the
 * items out of view and announces a reorder.
 */
#include "pages/book/catalogue/list/book_menu_list_accessible.h"

#include "entity/book/book_entity.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// The indexes of the rows inside the list's viewport, top to bottom.
QList<int> bookMenuAccessibleVisibleRows(const BookMenuListWidget *list)
{
    QList<int> rows;
    const BookMenuLayoutPtr &layout = list->layout();
    if (!layout || layout->size() == 0) return rows;
    const double height = list->viewportHeight();
    const auto &offsets = layout->offsets();
    // Starts at the row under the offset; the max turns a negative answer into row 0.
    for (int i = std::max(0, layout->rowAt(list->offset())); i < layout->size(); ++i) {
        // A row counts as visible if its top lies above the bottom edge. With offset 100 and
        // height 200, a row starting at 299 is kept and one starting at 300 ends the loop.
        if (offsets[size_t(i)] - list->offset() >= height) break;
        rows.append(i);
    }
    return rows;
}

// Identifies its row by id because an index shifts when rows are added or removed above it.
class BookMenuRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BookMenuRowAccessible(BookMenuListWidget *list, QString rowId) : m_list(list), m_rowId(std::move(rowId)) {}

    const QString &rowId() const { return m_rowId; }

    // Turns false when the list is destroyed or the id is no longer in the layout. A row merely
    // scrolled away stays valid until dropItems deletes its item.
    bool isValid() const override { return m_list && index() >= 0; }
    // A painted row has no QObject, so the list interface has to delete the item itself.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_list && m_list->window() ? m_list->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const BookMenuRow *shown = row();
        if (!shown) return QString();
        // Takes the same strings that are painted, so speech and screen agree. Rows with a single
        // text, such as the create row, yield an empty description through value(1).
        const QStringList lines = BookMenuRowWidget::texts(*shown, m_list->rowContext());
        switch (t) {
        case QAccessible::Name: return lines.value(0);
        case QAccessible::Description: return lines.value(1);
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const int i = index();
        if (i < 0) return {};
        const QRect local = m_list->rowRect(i);
        // Assistive technology expects screen coordinates, while rowRect answers in viewport
        // coordinates.
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        const BookMenuRow *shown = row();
        if (!shown) return QAccessible::NoRole;
        switch (shown->type()) {
        case BookMenuRowType::createChapter: return QAccessible::Button;
        case BookMenuRowType::ungroupedHeader: return QAccessible::StaticText;
        case BookMenuRowType::volume:
        case BookMenuRowType::chapter: break;
        }
        return QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const BookMenuRow *shown = row();
        if (!shown) {
            s.invalid = true;
            return s;
        }
        switch (shown->type()) {
        case BookMenuRowType::volume:
            s.expandable = true;
            s.expanded = shown->volumeEntity()->isExpanded;
            // Both flags are set from one value, so an expandable row reports exactly one of
            // expanded and collapsed.
            s.collapsed = !shown->volumeEntity()->isExpanded;
            break;
        case BookMenuRowType::chapter: {
            s.selectable = true;
            const std::optional<QString> active = m_list->rowContext().activeChapterId;
            s.selected = active && *active == shown->chapterEntity()->id.value();
            s.active = s.selected;
            break;
        }
        case BookMenuRowType::createChapter:
        case BookMenuRowType::ungroupedHeader: break;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void pointer: with two base classes, the
        // action part lies at another address than the object's start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        const BookMenuRow *shown = row();
        if (!shown || shown->type() == BookMenuRowType::ungroupedHeader) return {};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction()) return;
        // Resolves the id at the moment of the press, so the action reaches the right row even if
        // the list was reordered since the item was made.
        if (const int i = index(); i >= 0) m_list->activateRowAt(i);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    int index() const
    {
        if (!m_list || !m_list->layout()) return -1;
        return m_list->layout()->indexOf(m_rowId).value_or(-1);
    }
    // Null when the row or list is gone. The pointer leads into the current layout's rows, so use
    // it at once and don't store it.
    const BookMenuRow *row() const
    {
        const int i = index();
        return i < 0 ? nullptr : &m_list->layout()->rows()[size_t(i)];
    }

    QPointer<BookMenuListWidget> m_list;
    QString m_rowId;
};

// Children are numbered by their place among the visible rows, not by layout index. With layout
// rows 12 to 20 in view, child(0) is row 12, and indexOfChild answers 0 for it.
class BookMenuListAccessible final : public QAccessibleWidget {
public:
    explicit BookMenuListAccessible(BookMenuListWidget *list) : QAccessibleWidget(list, QAccessible::List) {}
    // The cache deletes this interface when the list goes; the items go with it. (After
    // the application has gone the cache is tearing itself down and deletes them itself.)
    ~BookMenuListAccessible() override
    {
        if (QCoreApplication::instance()) dropItems({});
    }

    // The cast holds because the constructor accepts nothing but a BookMenuListWidget.
    BookMenuListWidget *list() const { return static_cast<BookMenuListWidget *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return list()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(bookMenuAccessibleVisibleRows(list()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<int> rows = bookMenuAccessibleVisibleRows(list());
        if (index < 0 || index >= rows.size()) return nullptr;
        return item(list()->layout()->rows()[size_t(rows[index])].id());
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An interface of any other kind is not a child of this list and gets -1.
        const auto *row = dynamic_cast<const BookMenuRowAccessible *>(child);
        if (!row || !list()->layout()) return -1;
        const std::optional<int> at = list()->layout()->indexOf(row->rowId());
        // First the layout index, then its place among the visible rows; indexOf gives -1 for a
        // row out of view.
        return at ? int(bookMenuAccessibleVisibleRows(list()).indexOf(*at)) : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // Points outside the viewport, for example over the scroll bar, belong to no row.
        if (!list()->viewport()->rect().contains(local)) return nullptr;
        const int at = list()->rowAtPoint(local);
        return at < 0 ? nullptr : item(list()->layout()->rows()[size_t(at)].id());
    }

    // Keeps the items of the rows still in view; the others are deleted.
    void dropItems(const QSet<QString> &keep)
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (keep.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            // erase returns the next entry, so the iterator is advanced by hand only for kept
            // items.
            it = m_items.erase(it);
        }
    }

private:
    // One item per row id for as long as the row is in view, registered with the
    // accessibility cache (which owns it).
    QAccessibleInterface *item(const QString &rowId) const
    {
        if (const auto it = m_items.constFind(rowId); it != m_items.cend()) {
            // A remembered id may no longer have an interface in the cache. A new item is then
            // made, and insert overwrites the old id.
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(it.value())) return known;
        }
        auto *created = new BookMenuRowAccessible(list(), rowId);
        m_items.insert(rowId, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    // Mutable because child and childAt are const but create items on demand.
    mutable QHash<QString, QAccessible::Id> m_items;
};

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface *bookMenuListAccessibleFactory(const QString &, QObject *object)
{
    if (auto *list = dynamic_cast<BookMenuListWidget *>(object)) return new BookMenuListAccessible(list);
    return nullptr;
}

} // namespace

namespace book_menu_list_accessible {

void install()
{
    // A function-local static runs the lambda on the first call only, so repeated calls from new
    // lists don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(bookMenuListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void adopt(BookMenuListWidget *list)
{
    // Must come before the query below, so that a list without an interface gets the right kind
    // straight away.
    install();
    if (!list) return;
    // Events sent while the base class was being built may have made a generic
    // interface for the list (the factory cannot recognise a list under construction,
    // and the cache keeps what was made): replaced.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(list);
    // Once the generic interface is deleted, the next query goes through the factory, which by now
    // recognises the list.
    if (made && !dynamic_cast<BookMenuListAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void rowsChanged(BookMenuListWidget *list)
{
    // Nobody listens: no interface is made just to be told.
    if (!list || !QAccessible::isActive()) return;
    auto *iface = dynamic_cast<BookMenuListAccessible *>(QAccessible::queryAccessibleInterface(list));
    if (!iface) return;
    // Gathers the ids from the current layout, so items of removed rows are dropped along with
    // those scrolled away.
    QSet<QString> inView;
    if (list->layout())
        for (int i : bookMenuAccessibleVisibleRows(list)) inView.insert(list->layout()->rows()[size_t(i)].id());
    iface->dropItems(inView);
    QAccessibleEvent event(list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace book_menu_list_accessible
