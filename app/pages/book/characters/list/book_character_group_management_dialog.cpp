/*
 * Builds the group management dialog and the smaller dialogs it opens. show() creates the shared
 * logic and a frame around the body widget, whose constructor hooks its refresh() to the logic's
 * onRedraw and then starts the first load. Clicks and drags go to the logic as detached
 * coroutines; the logic changes the data and asks for a redraw, and refresh() rebuilds the rows
 * from the logic's groups. The handlers hold the logic weakly and check isClosed() before acting,
 * since they can run after the body has gone. Destroying the body closes the logic.
 */
#include "pages/book/characters/list/book_character_group_management_dialog.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "pages/book/characters/character_loading_ring.h"
#include "pages/book/characters/list/character_reorder_list.h"
#include "pages/book/characters/character_single_field_dialog.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Declared ahead so that the accessor below can name the type before its definition.
class GroupManagementBody;

// The body of the dialog opened last. The QPointer turns null when that body is destroyed, so the
// static accessors need no clean-up call; opening another dialog replaces the entry.
QPointer<GroupManagementBody> &groupManagementOpenBody()
{
    static QPointer<GroupManagementBody> body;
    return body;
}

// Writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha in the style
// sheet.
QString groupManagementCss(const QColor &c) { return c.name(QColor::HexArgb); }

QLabel *groupManagementLabel(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    // Group names are typed by the author; plain text keeps a name such as "<b>x</b>" from being
    // rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(groupManagementCss(colour)));
    return label;
}

// Asks before dissolving. The group's id is part of the tag, so the confirmations of two groups
// have different tags.
void groupManagementConfirmDissolve(std::weak_ptr<BookCharacterGroupManagementLogic> weak, const BookCharacterGroupEntity &group)
{
    const QString tag = QString::fromLatin1(BookCharacterGroupManagementLogic::kTag) + QStringLiteral("-delete-") + group.id;
    // The id is copied out because the builder and the button handlers can run after the caller's
    // group reference has ended.
    const QString groupId = group.id;
    auto builder = [tag, weak, groupId](const DialogHandle &) -> QWidget * {
        auto *body = new ParagraphWidget({.text = QStringLiteral("解散后，组内角色会移到未分组，角色本身不会被删除。"),
                                          .pixelSize = 14,
                                          .lineHeight = 1.5,
                                          .color = &ThemeUtil::mutedTextColor},
                                         360 - 60);
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("GroupManagement.cancel"));
                                                  }});
        auto *confirm = new CharacterDialogButton({.text = QStringLiteral("解散"),
                                                   .onTap = [tag, weak, groupId] {
                                                       // A lambda without captures: the coroutine owns its
                                                       // three parameters, so they stay valid across the
                                                       // awaits even after the button and its onTap are
                                                       // destroyed with the dialog.
                                                       auto run = [](QString tag, std::weak_ptr<BookCharacterGroupManagementLogic> weak,
                                                                     QString groupId) -> QCoro::Task<> {
                                                           QCoro::Task<> closing = DialogLayer::dismiss(tag);
                                                           co_await std::move(closing);
                                                           // Locked after the dismissal, not before, so the
                                                           // wait does not keep the logic alive. If the
                                                           // management dialog was closed meanwhile, nothing is
                                                           // dissolved.
                                                           const auto logic = weak.lock();
                                                           if (!logic || logic->isClosed()) co_return;
                                                           QCoro::Task<bool> dissolving = logic->dissolve(groupId);
                                                           co_await std::move(dissolving);
                                                       };
                                                       core::spawnDetached(run(tag, weak, groupId), QStringLiteral("GroupManagement.dissolve"));
                                                   },
                                                   .danger = true});
        confirm->setObjectName(QStringLiteral("groupDissolveConfirm"));
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = QStringLiteral("解散分组"),
                                             .body = body,
                                             .actions = {cancel, confirm},
                                             .fit = {.width = 360, .maxHeight = 680}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

// The dialog's content: a hint line above a stack with three pages, namely loading ring, empty
// notice and group list. It shares ownership of the logic and closes it on destruction.
class GroupManagementBody : public QWidget {
public:
    explicit GroupManagementBody(std::shared_ptr<BookCharacterGroupManagementLogic> logic) : m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("groupManagementBody"));
        // 580 - 200 = 380 px at least, so the body does not collapse while the ring or the empty
        // notice is showing.
        setMinimumHeight(BookCharacterGroupManagementDialog::kHeight - 200);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(groupManagementLabel(QStringLiteral("按住四线图标可调整分组顺序；解散分组不会删除角色"), 12,
                                               ThemeUtil::mutedTextColor()));
        auto *host = new QWidget;
        // refresh() picks pages by number, so the order of the addWidget calls below matters: 0 is
        // the ring, 1 the empty notice, 2 the list.
        m_stack = new QStackedLayout(host);
        auto *loading = new QWidget;
        auto *centre = new QVBoxLayout(loading);
        centre->addStretch(1);
        centre->addWidget(new CharacterLoadingRing, 0, Qt::AlignHCenter);
        centre->addStretch(1);
        m_stack->addWidget(loading);
        auto *empty = groupManagementLabel(QStringLiteral("暂无角色分组，点击下方新建分组"), 12, ThemeUtil::mutedTextColor());
        empty->setObjectName(QStringLiteral("groupManagementEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(empty);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the list widget take the width of the viewport; with the horizontal bar off,
        // anything wider could not be scrolled to.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:1px solid %1;border-radius:8px}")
                                  .arg(groupManagementCss(ThemeUtil::containerSeparatorColor())));
        CharacterPaintedRowList::thinScrollBar(scroll);
        m_rows = new CharacterReorderList(BookCharacterGroupManagementDialog::kRowHeight);
        m_rows->setObjectName(QStringLiteral("groupManagementRows"));
        // The selector names this one widget, so the transparent background is not inherited by
        // the rows inside it.
        m_rows->setStyleSheet(QStringLiteral("#groupManagementRows{background:transparent}"));
        scroll->setWidget(m_rows);
        m_stack->addWidget(scroll);
        column->addWidget(host, 1);

        // A weak pointer, because the list belongs to this body and the body already owns the
        // logic.
        std::weak_ptr<BookCharacterGroupManagementLogic> weak = m_logic;
        m_rows->onReorder = [weak](int from, int to) {
            if (auto logic = weak.lock(); logic && !logic->isClosed())
                core::spawnDetached([](std::shared_ptr<BookCharacterGroupManagementLogic> l, int f, int t) -> QCoro::Task<> {
                    // The logic arrives as a shared_ptr parameter and so lives in the coroutine's
                    // frame until the write has finished, even if the dialog closes during it.
                    // reorder() reports failure by its own toast, so the result is dropped here.
                    QCoro::Task<bool> moving = l->reorder(f, t);
                    co_await std::move(moving);
                }(logic, from, to),
                                    QStringLiteral("GroupManagement.reorder"));
        };
        // From here on openLogic(), openPart() and dragRow() find this dialog.
        groupManagementOpenBody() = this;
        QPointer<GroupManagementBody> guard(this);
        // The logic can outlive this widget, as running coroutines and the dialog's builder hold
        // it too, so the callback checks the guard before touching the body.
        m_logic->onRedraw = [guard] {
            if (guard) guard->refresh();
        };
        // Shows the ring at once, since the logic begins in its loading state. The load is started
        // last, so that onRedraw and the stack are ready if it finishes early.
        refresh();
        m_logic->start();
    }
    // Marks the logic closed. Coroutines still holding it may finish their database work, but
    // redraw() then does nothing.
    ~GroupManagementBody() override { m_logic->close(); }

    std::shared_ptr<BookCharacterGroupManagementLogic> logic() const { return m_logic; }
    CharacterReorderList *rows() const { return m_rows; }

private:
    // Brings the view in line with the logic and rebuilds the rows from scratch. The logic calls
    // it after a load and right after a drag, before the new order is stored.
    void refresh()
    {
        const auto &s = *m_logic;
        // Applies until the first load ends: load() clears the flag and does not set it again, so
        // later reloads keep the old rows visible instead of flashing the ring.
        if (s.isLoading()) {
            m_stack->setCurrentIndex(0);
            return;
        }
        if (s.groups().isEmpty()) {
            m_stack->setCurrentIndex(1);
            // Empties the list too, so that rows of groups that no longer exist, and their
            // handlers, do not linger on the hidden page.
            m_rows->setRows({}, {});
            return;
        }
        m_stack->setCurrentIndex(2);
        QList<QWidget *> rows;
        QList<QWidget *> handles;
        std::weak_ptr<BookCharacterGroupManagementLogic> weak = m_logic;
        for (int i = 0; i < s.groups().size(); ++i) {
            // A copy, because the row's handlers keep using it while a reload may replace the
            // logic's list.
            const BookCharacterGroupEntity group = s.groups()[i];
            const bool last = i == s.groups().size() - 1;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("groupRow:") + group.id);
            row->setAttribute(Qt::WA_StyledBackground);
            // The colon in the object name has to be escaped in the selector, otherwise it would
            // start a pseudo-state. The line is drawn below each row but the last: with three
            // groups, rows 0 and 1 have it and row 2 does not.
            row->setStyleSheet(QStringLiteral("#groupRow\\:%1{background:%2;%3}")
                                   .arg(group.id, groupManagementCss(ThemeUtil::containerColor()),
                                        last ? QString()
                                             : QStringLiteral("border-bottom:1px solid %1").arg(groupManagementCss(ThemeUtil::containerSeparatorColor()))));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 8, 0);
            line->setSpacing(4);
            // Taken once per rebuild; a changed count appears when the next load redraws the rows.
            const int count = s.countOf(group.id);
            // The clickable name area. The builder makes its content for the hovering state it is
            // given, so it holds copies of the group and the count instead of pointing into the
            // logic.
            auto *rename = new MouseHover({.cursor = Qt::PointingHandCursor,
                                           .builder = [group, count](MouseHover *, bool hovering) -> QWidget * {
                                               auto *w = new QWidget;
                                               w->setObjectName(QStringLiteral("groupNameFill"));
                                               w->setAttribute(Qt::WA_StyledBackground);
                                               w->setStyleSheet(QStringLiteral("#groupNameFill{background:%1;border-radius:6px}")
                                                                    .arg(hovering ? groupManagementCss(ThemeUtil::pageBgColor())
                                                                                  : QStringLiteral("transparent")));
                                               auto *l = new QHBoxLayout(w);
                                               l->setContentsMargins(12, 0, 12, 0);
                                               auto *name = groupManagementLabel(group.name, 13, ThemeUtil::titleColor(), QFont::Medium);
                                               // Ignores the label's own text width, so a long name
                                               // is cut off at the space left over and cannot push
                                               // the count, the link or the handle out of the row.
                                               name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                                               name->setMinimumWidth(20);
                                               l->addWidget(name, 1);
                                               auto *size = groupManagementLabel(QStringLiteral("%1个角色").arg(count), 11,
                                                                                 ThemeUtil::mutedTextColor());
                                               size->setObjectName(QStringLiteral("groupCount"));
                                               l->addWidget(size);
                                               return w;
                                           },
                                           .onTap = [weak, group](MouseHover *, QPoint) {
                                               // As with the dissolve dialog, the tag carries the
                                               // group's id and is therefore distinct for each
                                               // group.
                                               const QString tag = QString::fromLatin1(BookCharacterGroupManagementLogic::kTag)
                                                                   + QStringLiteral("-rename-") + group.id;
                                               // The field starts with the present name. Confirming
                                               // it unchanged passes the name check, which skips
                                               // the group itself, and ends without a write because
                                               // the stored name already matches.
                                               CharacterSingleFieldDialog{.tag = tag,
                                                                          .title = QStringLiteral("重命名分组"),
                                                                          .initialText = group.name,
                                                                          .hintText = QStringLiteral("请输入新的分组名称"),
                                                                          .confirmText = QStringLiteral("确定"),
                                                                          .label = QStringLiteral("分组名称"),
                                                                          .limit = CharacterTextLimit::groupName,
                                                                          .onConfirm = [weak, id = group.id](const QString &name) {
                                                                              // This runs after the field dialog has closed, so
                                                                              // the logic is looked up again: the management
                                                                              // dialog may have gone in the meantime.
                                                                              if (auto l = weak.lock(); l && !l->isClosed())
                                                                                  core::spawnDetached(l->rename(id, name),
                                                                                                      QStringLiteral("GroupManagement.rename"));
                                                                          }}
                                                   .show();
                                           }});
            rename->setObjectName(QStringLiteral("groupName:") + group.id);
            rename->setFixedHeight(40);
            line->addWidget(rename, 1);
            auto *dissolve = new CharacterLinkButton({.text = QStringLiteral("解散"),
                                                      .pixelSize = 12,
                                                      .color = &ThemeUtil::errorColor,
                                                      .hoverColor = &ThemeUtil::errorColor,
                                                      .onTap = [weak, group] { groupManagementConfirmDissolve(weak, group); }});
            dissolve->setObjectName(QStringLiteral("groupDissolve:") + group.id);
            dissolve->setFixedHeight(30);
            line->addWidget(dissolve);
            // The drag icon is handed to the list separately from its row, so that it can serve as
            // the row's handle.
            auto *handle = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/drag_handle.svg"),
                                               .width = 16,
                                               .color = ThemeUtil::mutedTextColor()});
            handle->setObjectName(QStringLiteral("groupHandle:") + group.id);
            handle->setAccessibleName(QStringLiteral("拖动排序"));
            line->addWidget(handle);
            // Both lists grow together: handles[i] belongs to rows[i], and i is also the group's
            // index in the logic, which reorder() relies on.
            rows << row;
            handles << handle;
        }
        m_rows->setRows(rows, handles);
    }

    std::shared_ptr<BookCharacterGroupManagementLogic> m_logic;
    QStackedLayout *m_stack = nullptr;
    CharacterReorderList *m_rows = nullptr;
};

} // namespace

// Copies bookId and onChanged into the logic, so this object may be a temporary.
DialogHandle BookCharacterGroupManagementDialog::show() const
{
    auto logic = std::make_shared<BookCharacterGroupManagementLogic>(bookId, onChanged);
    const QString tag = QString::fromLatin1(BookCharacterGroupManagementLogic::kTag);
    // The builder holds the logic strongly so that it exists until the body takes its share; the
    // buttons below get the weak pointer instead.
    auto builder = [logic, tag](const DialogHandle &) -> QWidget * {
        auto *body = new GroupManagementBody(logic);
        std::weak_ptr<BookCharacterGroupManagementLogic> weak = logic;
        // Creation goes through the field dialog: the name reaches create() already trimmed,
        // non-empty and within the groupName limit.
        auto *create = new CharacterDialogButton({.text = QStringLiteral("新建分组"),
                                                  .onTap = [weak] {
                                                      CharacterSingleFieldDialog{
                                                          .tag = QString::fromLatin1(BookCharacterGroupManagementLogic::kTag) + QStringLiteral("-create"),
                                                          .title = QStringLiteral("新建分组"),
                                                          .hintText = QStringLiteral("请输入分组名称"),
                                                          .confirmText = QStringLiteral("创建"),
                                                          .label = QStringLiteral("分组名称"),
                                                          .limit = CharacterTextLimit::groupName,
                                                          .onConfirm = [weak](const QString &name) {
                                                              if (auto l = weak.lock(); l && !l->isClosed())
                                                                  core::spawnDetached(l->create(name), QStringLiteral("GroupManagement.create"));
                                                          }}
                                                          .show();
                                                  },
                                                  .primary = true,
                                                  .width = 90});
        create->setObjectName(QStringLiteral("groupCreate"));
        // Closing needs no call on the logic here, because the body's destructor closes it.
        auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                     core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("GroupManagement.close"));
                                                 }});
        close->setObjectName(QStringLiteral("groupClose"));
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = QStringLiteral("分组管理"),
                                             .body = body,
                                             .actions = {create, close},
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

// Null when no management dialog is open.
std::shared_ptr<BookCharacterGroupManagementLogic> BookCharacterGroupManagementDialog::openLogic()
{
    const auto body = groupManagementOpenBody();
    return body ? body->logic() : nullptr;
}

QWidget *BookCharacterGroupManagementDialog::openPart(const QString &objectName)
{
    const auto body = groupManagementOpenBody();
    // Searches the body's descendants at any depth. Names that end in a group id, such as
    // "groupHandle:" plus the id, pick out one row, whereas "groupCount" occurs in each row.
    return body ? body->findChild<QWidget *>(objectName) : nullptr;
}

// Drives the list's own drag calls, so the path from the drop to the logic is the same as for a
// real drag. Does nothing without an open dialog.
void BookCharacterGroupManagementDialog::dragRow(int from, int to)
{
    const auto body = groupManagementOpenBody();
    if (!body) return;
    CharacterReorderList *rows = body->rows();
    const int height = kRowHeight;
    // Aims at the vertical middle of a row: with 48 px rows, dragging row 2 onto slot 0 goes from
    // y = 2 * 48 + 24 = 120 to y = 24.
    rows->beginDrag(from, from * height + height / 2);
    rows->moveDrag(to * height + height / 2);
    rows->endDrag();
}
