/*
 * Builds the trash page and turns its clicks into calls on the logic object, which holds the rows.
 * The logic calls back through onChanged, and refresh then copies its rows into the model and
 * picks the spinner, the empty label or the list. A right click on a row opens a menu that
 * restores at once or asks before erasing, and the clean button asks too. Menu and dialog
 * callbacks can run after the page is gone, so they hold weak references and check them first.
 */
#include "pages/book/mind_maps/book_mind_map_trash_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/trash_util.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/mind_maps/book_mind_map_trash_logic.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/row_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 44;

// The locator is asked only when the editor's config is registered. Otherwise the placeholder
// colour is used with its alpha replaced by 0.15, about 38 of 255, so that text on the row stays
// readable.
QColor hoverColor()
{
    if (Get::isRegistered<EditorConfigLogic>()) return Get::find<EditorConfigLogic>()->chromeHoverColor();
    QColor hover = ThemeUtil::placeholderColor();
    hover.setAlphaF(0.15);
    return hover;
}

QColor secondaryColor()
{
    if (Get::isRegistered<EditorConfigLogic>()) return Get::find<EditorConfigLogic>()->chromeSecondaryTextColor();
    return ThemeUtil::mutedTextColor();
}

QColor dividerColor()
{
    if (Get::isRegistered<EditorConfigLogic>()) return Get::find<EditorConfigLogic>()->chromeDividerColor();
    return ThemeUtil::containerSeparatorColor();
}

// Worked out on each call and not stored, so a repaint shows the time left at that moment.
QString remainingText(const BookMindMapEntity &row)
{
    return QStringLiteral("剩余保留时间: ") + TrashUtil::instance().getRemainingTime(row.deletedAt);
}

// Paints straight from the model's entities, not through data(). The index must come from a
// BookMindMapTrashModel itself: a proxy model in between would make the static_cast in paint
// invalid.
class TrashRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), BookMindMapTrashModel::kRowHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = static_cast<const BookMindMapTrashModel *>(index.model());
        // value() gives a default entity for a row out of range, where operator[] would be
        // undefined.
        const BookMindMapEntity row = model->items().value(index.row());
        // The view uses one painter for its rows, so font and pen are put back at the end of each.
        p->save();
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, hoverColor());
        const QRect title(option.rect.left() + 16, option.rect.top() + 9, option.rect.width() - 28, 20);
        const QFont titleFont = ThemeUtil::uiFont(12, QFont::DemiBold);
        p->setFont(titleFont);
        p->setPen(ThemeUtil::titleColor());
        // Measured with the same font that is set on the painter, otherwise the shortened title
        // could miss the width.
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, title.width()));
        const QRect line(option.rect.left() + 16, option.rect.top() + 32, option.rect.width() - 28, 16);
        p->setFont(ThemeUtil::uiFont(9));
        p->setPen(secondaryColor());
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, remainingText(row));
        p->restore();
    }
};

} // namespace

void BookMindMapTrashModel::setItems(QList<BookMindMapEntity> items)
{
    // A full reset makes the view drop its old indexes, so none points into the replaced list.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int BookMindMapTrashModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BookMindMapTrashModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const BookMindMapEntity &row = m_items[index.row()];
    if (role == Qt::DisplayRole) return row.title;
    // The delegate paints the remaining time itself, so assistive tools can learn it only through
    // this role.
    if (role == Qt::AccessibleTextRole) return row.title + QStringLiteral("，") + remainingText(row);
    return {};
}

BookMindMapTrashWidget::BookMindMapTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_logic(std::make_shared<BookMindMapTrashLogic>(std::move(bookId)))
{
    setObjectName(QStringLiteral("BookMindMapTrashWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    // The bottom margin of 1 keeps the buttons off the header's last pixel row, where paintEvent
    // draws the divider; children are painted over their parent and would cover it.
    row->setContentsMargins(12, 0, 12, 1);
    m_clean = new QPushButton(QStringLiteral("清空"), header);
    m_clean->setObjectName(QStringLiteral("mindMapTrashClean"));
    m_clean->setAccessibleName(QStringLiteral("清空回收站"));
    m_clean->setFlat(true);
    m_clean->setFont(ThemeUtil::uiFont(11));
    connect(m_clean, &QPushButton::clicked, this, [this] { confirmClean(); });
    row->addWidget(m_clean);
    row->addStretch(1);
    m_done = new QPushButton(QStringLiteral("完成"), header);
    m_done->setObjectName(QStringLiteral("mindMapTrashDone"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFont(ThemeUtil::uiFont(11, QFont::Medium));
    // An empty onBack is allowed; the button then does nothing.
    connect(m_done, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack) onBack();
    });
    row->addWidget(m_done);
    column->addWidget(header);

    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);
    m_spinner = row_list_view::createLoadingRing(this, secondaryColor);
    m_stack->addWidget(m_spinner);
    m_empty = new QLabel(QStringLiteral("回收站为空"), this);
    m_empty->setObjectName(QStringLiteral("mindMapTrashEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ThemeUtil::uiFont(11));
    m_stack->addWidget(m_empty);
    m_list = row_list_view::create(this, QStringLiteral("mindMapTrashList"), this, true);
    // setModel and setItemDelegate do not take ownership, so the model and the delegate are made
    // children of the list and go with it.
    m_model = new BookMindMapTrashModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TrashRowDelegate(m_list));
    m_stack->addWidget(m_list);

    QPointer<BookMindMapTrashWidget> self(this);
    // Set before the load starts, since a load that finishes without suspending would otherwise
    // have nobody to call. The first refresh shows the spinner, because the logic starts out as
    // loading.
    m_logic->onChanged = [self] {
        if (self) self->refresh();
    };
    refresh();
    core::spawnDetached(m_logic->load(), QStringLiteral("BookMindMapTrashWidget.start"));
}

BookMindMapTrashWidget::~BookMindMapTrashWidget()
{
    // A running task can keep the logic alive longer than this widget. Closing it clears onChanged
    // and makes a read still under way discard its rows.
    m_logic->close();
}

bool BookMindMapTrashWidget::showsList() const
{
    return m_stack->currentWidget() == m_list;
}

void BookMindMapTrashWidget::refresh()
{
    // Colours are fetched again on each refresh, so the empty label follows a change of theme or
    // editor config from the next refresh on.
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, secondaryColor());
    m_empty->setPalette(palette);
    const bool any = !m_logic->items().isEmpty();
    m_clean->setEnabled(any);
    m_clean->setCursor(any ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // While loading, the model is left alone and only the spinner is shown.
    if (m_logic->isLoading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    m_model->setItems(m_logic->items());
    // The cast gives both branches a common type; QListView and QLabel pointers do not convert to
    // each other.
    m_stack->setCurrentWidget(any ? static_cast<QWidget *>(m_list) : m_empty);
    update();
}

void BookMindMapTrashWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One pixel high at y = 43, the last row inside the 44-pixel header.
    p.fillRect(QRect(0, kHeaderHeight - 1, width(), 1), dividerColor());
}

bool BookMindMapTrashWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (index.isValid() && mouse->button() == Qt::RightButton)
                showItemMenu(m_model->items().value(index.row()), m_list->viewport()->mapTo(window(), mouse->position().toPoint()));
            // Releases of every button stop here and do not reach the list; only a right release
            // over a row has an effect.
            return true;
        }
        // The hover fill depends on where the mouse is, so a move or a leave repaints the
        // viewport. The event itself is passed on.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) m_list->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}

void BookMindMapTrashWidget::showItemMenu(const BookMindMapEntity &row, QPoint windowPos)
{
    std::weak_ptr<BookMindMapTrashLogic> weak = m_logic;
    QPointer<BookMindMapTrashWidget> self(this);
    CustomPopoverMenu menu;
    // Each entry keeps its own copy of the row, because a reload may replace the model's rows
    // while the menu is open. Restoring can be undone by trashing again and runs at once; erasing
    // first goes through confirmErase.
    menu.items = {{.title = QStringLiteral("恢复脑图"), .onTap = [weak, row] {
                       if (auto logic = weak.lock(); logic && !logic->isClosed())
                           core::spawnDetached(logic->restore(row), QStringLiteral("BookMindMapTrashWidget.restore"));
                   }},
                  {.title = QStringLiteral("彻底删除"), .color = ThemeUtil::errorColor(), .onTap = [self, row] {
                       if (self) self->confirmErase(row);
                   }}};
    menu.anchorElement = this;
    menu.itemHeight = 34;
    menu.width = 100;
    // The menu's position is the click point itself, whatever the anchor's position and size.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

void BookMindMapTrashWidget::confirmErase(const BookMindMapEntity &row)
{
    std::weak_ptr<BookMindMapTrashLogic> weak = m_logic;
    CustomAlertDialog{.title = QStringLiteral("彻底删除脑图"),
                      .content = QStringLiteral("彻底删除后将无法恢复，是否继续？"),
                      .onConfirm = [weak, row] {
                          // A live logic is not enough, since a running task may hold it after the
                          // page closed; the closed flag makes a late confirmation do nothing.
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(logic->eraseOne(row), QStringLiteral("BookMindMapTrashWidget.erase"));
                      }}
        .show();
}

void BookMindMapTrashWidget::confirmClean()
{
    // The button is disabled for an empty list, but this method is public and can be called
    // directly.
    if (m_logic->items().isEmpty()) return;
    std::weak_ptr<BookMindMapTrashLogic> weak = m_logic;
    CustomAlertDialog{.title = QStringLiteral("清空回收站"),
                      .content = QStringLiteral("清空后所有脑图都将无法恢复，是否继续？"),
                      .onConfirm = [weak] {
                          auto logic = weak.lock();
                          if (!logic || logic->isClosed()) return;
                          core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("BookMindMapTrashWidget.loading"));
                          // The rows erased are those the logic holds when the author confirms,
                          // not those listed when the dialog opened.
                          core::spawnDetached(logic->clean(), QStringLiteral("BookMindMapTrashWidget.clean"));
                      }}
        .show();
}
