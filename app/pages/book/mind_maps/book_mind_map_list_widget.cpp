/*
 * Shows the mind maps of a book as a panel with four states, namely loading, failure, empty and
 * list, and turns clicks, menus and dialogs into calls on the list logic it creates. The logic
 * reports a change, refresh() picks the state and copies the displayed rows into the model, and
 * the delegate paints them. The selection itself lives in the catalogue's BookMenuLogic, which
 * both the delegate and the logic read through one callback. Scroll offsets are kept per book
 * outside the widget, and two flags separate scrolling by the user from scrolling done while rows
 * are replaced. Callbacks hold weak references, because dialogs and coroutines can outlast the
 * panel.
 */
#include "pages/book/mind_maps/book_mind_map_list_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_panel_hooks.h"
#include "pages/book/mind_maps/book_mind_map_create_dialog.h"
#include "pages/book/mind_maps/book_mind_map_list_logic.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/row_list_view.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Created on first use and kept until the process ends, so a panel built later finds the offset of
// an earlier one. It has no lock and belongs to the GUI thread.
QHash<QString, int> &mindMapListScrollOffsets()
{
    static QHash<QString, int> offsets;
    return offsets;
}

// One entry per book: book id 42 gives the storage key followed by ":42".
QString mindMapListScrollKey(const QString &bookId)
{
    return QLatin1String(BookMindMapListWidget::kScrollStorageKey) + QLatin1Char(':') + bookId;
}

} // namespace

namespace {

constexpr int kPadLeft = 16;
constexpr int kPadRight = 12;

struct Chrome {
    QColor hover, selected, secondary;
};

// Asked anew for each paint and refresh instead of being stored, so changed colours show the next
// time. Without a registered editor config the colours come from the general theme.
Chrome chrome()
{
    if (Get::isRegistered<EditorConfigLogic>()) {
        const auto config = Get::find<EditorConfigLogic>();
        return {config->chromeHoverColor(), config->chromeSelectedColor(), config->chromeSecondaryTextColor()};
    }
    QColor hover = ThemeUtil::placeholderColor();
    hover.setAlphaF(0.15);
    // setAlphaF replaces the alpha rather than scaling it, so the selected colour is the same hue
    // at 0.25 against 0.15 for hover.
    QColor selected = hover;
    selected.setAlphaF(0.25);
    return {hover, selected, ThemeUtil::mutedTextColor()};
}

QFont titleFont()
{
    return ThemeUtil::uiFont(12, QFont::Medium);
}

QFont summaryFont()
{
    return ThemeUtil::uiFont(9);
}

// Shared by paint() and helpEvent(), so the tooltip area matches the drawn title. In a row 200
// wide the text gets 200 - 16 - 12 = 172; a row narrower than the padding gets 0 instead of a
// negative width.
QRect titleRect(const QRect &row)
{
    return QRect(row.left() + kPadLeft, row.top() + 7, std::max(0, row.width() - kPadLeft - kPadRight), 20);
}

// Starts at 27, where the title ends (7 + 20), and ends at 43, which leaves 7 free at the bottom
// of a row 50 high, as at the top.
QRect summaryRect(const QRect &row)
{
    return QRect(row.left() + kPadLeft, row.top() + 27, std::max(0, row.width() - kPadLeft - kPadRight), 16);
}

// A centred message with one button below it.
QWidget *messageState(QWidget *parent, const QString &objectName, const QString &text, const QString &button,
                      const QString &accessibleName, std::function<void()> onClick)
{
    // The stretches before and after the content keep it in the vertical middle. The names of the
    // label and button are built from objectName, so each state can be told apart.
    auto *state = new QWidget(parent);
    state->setObjectName(objectName);
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    // refresh() recolours this label by asking for the state's QLabel child without a name, so a
    // second label added here would make that lookup ambiguous.
    auto *label = new QLabel(text, state);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(ThemeUtil::uiFont(11));
    column->addWidget(label);
    auto *action = new QPushButton(button, state);
    action->setObjectName(objectName + QStringLiteral("Button"));
    action->setAccessibleName(accessibleName);
    action->setCursor(Qt::PointingHandCursor);
    action->setFont(ThemeUtil::uiFont(11));
    // With state as the context object, the connection and the captured callback go away together
    // with the widget.
    QObject::connect(action, &QPushButton::clicked, state, std::move(onClick));
    column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

} // namespace

// ---- the model --------------------------------------------------------------------------------

BookMindMapListModel::BookMindMapListModel(std::shared_ptr<BookMindMapListLogic> logic, QObject *parent)
    : QAbstractListModel(parent), m_logic(std::move(logic))
{
}

// A full reset makes the view drop what it knew about the rows and can move the scroll bar, which
// is why refresh() reads the offset before calling this.
void BookMindMapListModel::setItems(QList<BookMindMapEntity> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int BookMindMapListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QString BookMindMapListModel::summaryText(int row) const
{
    if (row < 0 || row >= m_items.size()) return {};
    return m_logic->summaryText(m_items[row]);
}

bool BookMindMapListModel::isUnreadable(int row) const
{
    if (row < 0 || row >= m_items.size()) return false;
    // Goes through the logic's summary cache, so repeated paints of an unchanged row do not parse
    // its document again.
    return !m_logic->summaryFor(m_items[row]).nodeCount.has_value();
}

QVariant BookMindMapListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const BookMindMapEntity &row = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.title;
    // Screen readers get the title and the summary line together, since the delegate draws the
    // summary itself and no other role carries it.
    case Qt::AccessibleTextRole: return row.title + QStringLiteral("，") + summaryText(index.row());
    default: return {};
    }
}

// ---- the delegate -----------------------------------------------------------------------------

QSize BookMindMapRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Must stay equal for all rows: reveal() works out a row's position as its index times this
    // height.
    return {option.rect.width(), BookMindMapListLogic::kRowHeight};
}

void BookMindMapRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast relies on the view using BookMindMapListModel directly; a proxy model in between
    // would make it invalid.
    const auto *model = static_cast<const BookMindMapListModel *>(index.model());
    const BookMindMapEntity row = model->items().value(index.row());
    const Chrome look = chrome();
    p->save();
    // The highlight follows the catalogue's selection, not the view's own selection state, so a
    // change there shows once the viewport is repainted.
    const std::optional<QString> selected = model->selectedId ? model->selectedId() : std::nullopt;
    // Selection takes precedence over hover, so the pointer does not change the look of the
    // selected row.
    if (selected && *selected == row.id) p->fillRect(option.rect, look.selected);
    else if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, look.hover);
    const QRect title = titleRect(option.rect);
    p->setFont(titleFont());
    p->setPen(ThemeUtil::titleColor());
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont()).elidedText(row.title, Qt::ElideRight, title.width()));
    const QRect summary = summaryRect(option.rect);
    p->setFont(summaryFont());
    p->setPen(model->isUnreadable(index.row()) ? ThemeUtil::errorColor() : look.secondary);
    p->drawText(summary, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(summaryFont()).elidedText(model->summaryText(index.row()), Qt::ElideRight, summary.width()));
    p->restore();
}

bool BookMindMapRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const BookMindMapListModel *>(index.model());
    const QString title = model->items().value(index.row()).title;
    // Measured with the same font and rectangle as the painted title. The summary line gets no
    // tooltip, even when it is cut.
    const QRect rect = titleRect(option.rect);
    // Only a cut title shows itself whole.
    if (rect.contains(event->pos()) && QFontMetrics(titleFont()).horizontalAdvance(title) > rect.width())
        QToolTip::showText(event->globalPos(), PlainTextLabel::toolTip(title), view);
    else QToolTip::hideText();
    // Reports the event as handled in both cases, so the default tooltip does not appear.
    return true;
}

// ---- the panel --------------------------------------------------------------------------------

BookMindMapListWidget::BookMindMapListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed,
                                             QWidget *parent)
    : QWidget(parent), m_menu(std::move(menu)), m_logic(std::make_shared<BookMindMapListLogic>(std::move(bookId), reversed))
{
    setObjectName(QStringLiteral("BookMindMapListWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedLayout;
    column->addLayout(m_stack);
    m_spinner = row_list_view::createLoadingRing(this, [] { return chrome().secondary; });
    m_stack->addWidget(m_spinner);
    // The button callbacks take the logic weakly; it belongs to this widget and its model, and a
    // retry after close() does nothing.
    std::weak_ptr<BookMindMapListLogic> weakLogic = m_logic;
    m_failureState = messageState(this, QStringLiteral("mindMapListFailure"), QStringLiteral("脑图列表加载失败"),
                                  QStringLiteral("重新加载"), QStringLiteral("重新加载脑图列表"), [weakLogic] {
                                      if (auto logic = weakLogic.lock(); logic && !logic->isClosed()) logic->retry();
                                  });
    m_stack->addWidget(m_failureState);
    // The logic can outlive the widget while one of its coroutines runs, so its callbacks check
    // this pointer before each call.
    QPointer<BookMindMapListWidget> self(this);
    m_emptyState = messageState(this, QStringLiteral("mindMapListEmpty"), QStringLiteral("还没有脑图"),
                                QStringLiteral("新建脑图"), QStringLiteral("新建脑图"), [self] {
                                    if (self) self->showCreate();
                                });
    m_stack->addWidget(m_emptyState);
    m_list = row_list_view::create(this, QStringLiteral("mindMapList"), this, true);
    m_model = new BookMindMapListModel(m_logic, m_list);
    // Finishes a scroll restore that came too early. A wanted offset of 600 waits while the
    // maximum is 400 and is applied once the range reaches 600 or more.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (!m_pendingScroll || m_stack->currentWidget() != m_list) return;
        const int wanted = *m_pendingScroll;
        if (maximum < wanted) return;
        m_pendingScroll.reset();
        // Marks the move as the panel's own, so the valueChanged handler below neither stores it
        // nor treats it as the user's.
        m_restoringScroll = true;
        m_list->verticalScrollBar()->setValue(wanted);
        m_restoringScroll = false;
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Ignores moves made while rows are replaced. While m_restoreScroll is set, the bar may
        // still show the previous book's position although bookId() already names the new one, and
        // storing it would overwrite the new book's offset.
        if (m_restoringScroll || m_restoreScroll || m_stack->currentWidget() != m_list) return;
        // A scroll that gets this far replaces the restore still waiting, so the list does not
        // jump back later.
        m_pendingScroll.reset();
        mindMapListScrollOffsets().insert(mindMapListScrollKey(m_logic->bookId()), value);
    });
    std::weak_ptr<BookMenuLogic> weakMenu = m_menu;
    m_model->selectedId = [weakMenu]() -> std::optional<QString> {
        auto menu = weakMenu.lock();
        return menu ? menu->selectedMindMapId() : std::nullopt;
    };
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BookMindMapRowDelegate(m_list));
    m_stack->addWidget(m_list);

    // The same callback as the model's, so the highlighted row and the logic's idea of the
    // selection cannot differ.
    m_logic->selectedId = m_model->selectedId;
    m_logic->select = [weakMenu](const std::optional<QString> &id) {
        auto menu = weakMenu.lock();
        if (!menu || menu->isClosed()) return;
        if (id) {
            menu->selectMindMap(*id);
        } else if (menu->selectedMindMapId()) {
            // Reached when the logic passes none, as for an empty book; the catalogue is touched
            // only if it still holds a selection.
            menu->setSelectedMindMapIdSilently(std::nullopt);
        }
    };
    m_logic->onChanged = [self] {
        if (self) self->refresh();
    };
    m_logic->onReveal = [self](const QString &id) {
        if (self) self->reveal(id);
    };

    // The catalogue's + and ⋯ act on this list while it exists.
    m_menuHooks = std::make_unique<BookMenuPanelHooks>();
    m_menuHooks->install(m_menu, this, BookMenuLogic::Slot::mindMapCreate, BookMenuLogic::Slot::mindMapMore,
                         &BookMindMapListWidget::showCreate, &BookMindMapListWidget::showMore);
    // Gives the panel its first state before data arrives: the logic begins as loading, so the
    // spinner shows. start() comes last because its load uses the callbacks set above.
    refresh();
    m_logic->start();
}

BookMindMapListWidget::~BookMindMapListWidget()
{
    m_menuHooks->release();
    // Needed although the pointer is about to go: a running coroutine may still own the logic, and
    // closing it stops its subscriptions and further updates.
    m_logic->close();
}

std::optional<int> BookMindMapListWidget::storedScrollOffset(const QString &bookId)
{
    const auto found = mindMapListScrollOffsets().constFind(mindMapListScrollKey(bookId));
    // None means nothing was stored for the book, which differs from a stored 0 at the top of the
    // list.
    if (found == mindMapListScrollOffsets().constEnd()) return std::nullopt;
    return *found;
}

void BookMindMapListWidget::clearStoredScrollOffsets()
{
    mindMapListScrollOffsets().clear();
}

void BookMindMapListWidget::setParams(const QString &bookId, bool reversed)
{
    // Must be set before the call below, which runs refresh() synchronously for a new book, and it
    // also keeps the old position from being stored under the new id.
    if (bookId != m_logic->bookId()) m_restoreScroll = true;
    m_logic->setParams(bookId, reversed);
    m_list->viewport()->update();
}

QWidget *BookMindMapListWidget::currentState() const
{
    return m_stack->currentWidget();
}

void BookMindMapListWidget::refresh()
{
    // The labels keep the palette they were given, so the current colour is applied again on each
    // refresh.
    for (QWidget *state : {m_failureState, m_emptyState}) {
        auto *label = state->findChild<QLabel *>();
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, chrome().secondary);
        label->setPalette(palette);
    }
    // Loading is tested before failure, and both return early, leaving the model's rows and a
    // requested scroll restore for a later refresh.
    if (m_logic->isLoading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    if (m_logic->loadFailed()) {
        m_stack->setCurrentWidget(m_failureState);
        return;
    }
    // Already in display order, so a row number in the model is also its position on screen;
    // reveal() and clickAt() depend on that.
    const QList<BookMindMapEntity> shown = m_logic->displayItems();
    QScrollBar *bar = m_list->verticalScrollBar();
    int offset = bar->value();
    // An ordinary reload keeps the current position. After a change of book the stored offset is
    // taken, or 0 if there is none; while the list is empty the request stays open until rows
    // arrive.
    if (m_restoreScroll && !shown.isEmpty()) offset = storedScrollOffset(m_logic->bookId()).value_or(0);
    // Covers the reset, the layout and the setValue below, all of which can move the bar without
    // the user.
    m_restoringScroll = true;
    m_model->setItems(shown);
    m_stack->setCurrentWidget(shown.isEmpty() ? m_emptyState : static_cast<QWidget *>(m_list));
    // Lays the rows out now, so the maximum used on the next line belongs to the new rows and not
    // the old ones.
    m_list->doItemsLayout();
    bar->setValue(std::clamp(offset, 0, bar->maximum()));
    m_restoringScroll = false;
    if (m_restoreScroll && !shown.isEmpty()) {
        m_restoreScroll = false;
        // The clamp above cut the offset, so the full value waits for the range to grow. With a
        // maximum of 1100 and a stored 1300, the bar goes to 1100 and 1300 is kept for the
        // rangeChanged handler.
        if (offset > bar->maximum()) m_pendingScroll = offset;
    }
    m_list->viewport()->update();
}

void BookMindMapListWidget::reveal(const QString &mindMapId)
{
    const QList<BookMindMapEntity> &rows = m_model->items();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const BookMindMapEntity &r) { return r.id == mindMapId; });
    // A row not in the model is ignored; the logic asks for a reveal after a load has passed its
    // rows on through refresh().
    if (found == rows.end()) return;
    m_list->doItemsLayout();
    QScrollBar *bar = m_list->verticalScrollBar();
    const int top = int(found - rows.begin()) * BookMindMapListLogic::kRowHeight;
    const int offset = bar->value();
    const int viewport = m_list->viewport()->height();
    int target = offset;
    // Scrolls the shortest way that shows the whole row and does nothing if it is already in view.
    // With a viewport of 400 at offset 0, row index 12 spans 600 to 650, so the target is 250.
    // From offset 300, row index 2 has its top at 100 and the target is 100.
    if (top < offset) target = top;
    else if (top + BookMindMapListLogic::kRowHeight > offset + viewport) target = top + BookMindMapListLogic::kRowHeight - viewport;
    else return;
    target = std::clamp(target, 0, bar->maximum());
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(offset);
    animation->setEndValue(target);
    // The animation frees itself at the end, and as a child of the bar it also goes if the list is
    // destroyed first. Its steps pass through the valueChanged handler, so the revealed position
    // becomes the book's stored offset.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool BookMindMapListWidget::eventFilter(QObject *watched, QEvent *event)
{
    const auto click = [this](QPoint viewportPos, Qt::MouseButton button) { clickAt(viewportPos, button); };
    // Viewport events are offered to the shared row handling first, which reports clicks through
    // the callback; what it consumes does not reach the base class.
    if (row_list_view::filterViewportEvent(m_list, watched, event, click)) return true;
    return QWidget::eventFilter(watched, event);
}

void BookMindMapListWidget::clickAt(QPoint viewportPos, Qt::MouseButton button)
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    if (!index.isValid()) return;
    // A copy, because the menu and dialogs opened from it hold the row while a reload may replace
    // the model's list.
    const BookMindMapEntity row = m_model->items().value(index.row());
    if (button == Qt::RightButton) {
        // The popover is placed in window coordinates, so the click point is converted from the
        // viewport's.
        showItemMenu(row, m_list->viewport()->mapTo(window(), viewportPos));
        return;
    }
    if (button == Qt::LeftButton)
        core::spawnDetached(m_logic->selectByClick(row.id), QStringLiteral("BookMindMapListWidget.select"));
}

void BookMindMapListWidget::showCreate()
{
    std::weak_ptr<BookMindMapListLogic> weak = m_logic;
    BookMindMapCreateDialog([weak](MindMapCreateSelection selection) -> QCoro::Task<> {
        // The weak pointer is locked before the coroutine can suspend, and everything after that
        // uses locals. The strong pointer then keeps the logic alive until the map is stored.
        auto logic = weak.lock();
        // Thrown rather than returned, because a normal return would count as success and close
        // the dialog with nothing created.
        if (!logic || logic->isClosed()) throw std::runtime_error("the mind map list is gone");
        QCoro::Task<> creating = logic->create(std::move(selection));
        co_await std::move(creating);
    }).show();
}

void BookMindMapListWidget::showMore(QWidget *anchor)
{
    std::weak_ptr<BookMenuLogic> weak = m_menu;
    CustomPopoverMenu menu;
    menu.anchorContext = anchor;
    menu.itemHeight = 34;
    menu.width = 105;
    // The label names the order a tap switches to, not the current one: a reversed list offers
    // normal order. Both actions go to the catalogue, which is checked again at the tap.
    menu.items = {{.title = m_logic->isReversed() ? QStringLiteral("正序显示") : QStringLiteral("倒序显示"),
                   .icon = QStringLiteral("assets/svgs/sort.svg"),
                   .onTap = [weak] {
                       if (auto menu = weak.lock(); menu && !menu->isClosed()) menu->switchMindMapListOrder();
                   }},
                  {.title = QStringLiteral("回收站"), .icon = QStringLiteral("assets/svgs/trash_stroke.svg"), .onTap = [weak] {
                       if (auto menu = weak.lock(); menu && !menu->isClosed()) menu->enterMindMapTrash();
                   }}};
    menu.show();
}

void BookMindMapListWidget::showItemMenu(const BookMindMapEntity &row, QPoint windowPos)
{
    QPointer<BookMindMapListWidget> self(this);
    std::weak_ptr<BookMindMapListLogic> weak = m_logic;
    const QString id = row.id;
    CustomPopoverMenu menu;
    // Rename and delete open a dialog through the widget and need it alive, while the copy goes
    // straight to the logic and needs only that.
    menu.items = {{.title = QStringLiteral("重命名"), .onTap = [self, row] {
                       if (self) self->renameRow(row);
                   }},
                  {.title = QStringLiteral("创建副本"), .onTap = [weak, id] {
                       if (auto logic = weak.lock(); logic && !logic->isClosed())
                           core::spawnDetached(logic->duplicate(id), QStringLiteral("BookMindMapListWidget.duplicate"));
                   }},
                  {.title = QStringLiteral("删除脑图"), .color = ThemeUtil::errorColor(), .onTap = [self, row] {
                       if (self) self->confirmDelete(row);
                   }}};
    menu.anchorElement = this;
    menu.itemHeight = 34;
    menu.width = 100;
    // Ignores the anchor's position and size, so the menu opens where the row was clicked.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

void BookMindMapListWidget::renameRow(const BookMindMapEntity &row)
{
    std::weak_ptr<BookMindMapListLogic> weak = m_logic;
    const QString id = row.id;
    // The title as it was when the menu opened. rename() compares the trimmed input with it and
    // writes nothing if they match or the input is blank.
    const QString oldTitle = row.title;
    SingleFieldDialog{.title = QStringLiteral("重命名脑图"),
                      .initialText = row.title,
                      .hintText = QStringLiteral("请输入脑图名称"),
                      .confirmText = QStringLiteral("保存"),
                      .maxLength = BookMindMapListLogic::kMaxTitleLength,
                      .storageKey = QStringLiteral("tb_book_mind_map.title"),
                      .onConfirm = [weak, id, oldTitle](const QString &title) {
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(logic->rename(id, oldTitle, title),
                                                  QStringLiteral("BookMindMapListWidget.rename"));
                      }}
        .show();
}

void BookMindMapListWidget::confirmDelete(const BookMindMapEntity &row)
{
    std::weak_ptr<BookMindMapListLogic> weak = m_logic;
    const QString id = row.id;
    // Nothing is deleted until the user confirms. The closure keeps just the id and a weak
    // pointer, so confirming after the panel has closed has no effect.
    CustomAlertDialog{.title = QStringLiteral("删除脑图"),
                      .content = QStringLiteral("删除后仍可在恢复有效期内从回收站恢复，是否继续？"),
                      .onConfirm = [weak, id] {
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(logic->moveToTrash(id), QStringLiteral("BookMindMapListWidget.delete"));
                      }}
        .show();
}
