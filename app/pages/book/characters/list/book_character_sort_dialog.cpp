/*
 * Shows a dialog that lists a book's characters by group and lets a row be dragged to a new place
 * within its own section. show() creates the logic object, and the body widget built for the
 * dialog hooks onto its redraw callback, draws once and then starts it. Each later redraw picks
 * the loading, empty or list page, and builds the list page anew. A finished drag goes from the
 * list's callback to the logic's reorder in a detached coroutine. The static functions at the end
 * find the open body through one shared pointer.
 */
#include "pages/book/characters/list/book_character_sort_dialog.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "pages/book/characters/character_loading_ring.h"
#include "pages/book/characters/list/character_reorder_list.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

class CharacterSortBody;

// The most recently constructed body. Being a QPointer, it turns null when that widget is
// destroyed, so the static functions need no unregister step.
QPointer<CharacterSortBody> &characterSortOpenBody()
{
    static QPointer<CharacterSortBody> body;
    return body;
}

// Writes the colour as #AARRGGBB, which keeps its transparency in a style sheet: black with alpha
// 64 becomes #40000000.
QString characterSortCss(const QColor &c) { return c.name(QColor::HexArgb); }

QLabel *characterSortLabel(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    // Names and summaries go through here, and QLabel's default would render text that looks like
    // rich text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(characterSortCss(colour)));
    // With the horizontal policy Ignored, a long summary can't widen the row and push the drag
    // handle out; it gets whatever width is left, but at least 20 px.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(20);
    return label;
}

class CharacterSortBody : public QWidget {
public:
    explicit CharacterSortBody(std::shared_ptr<BookCharacterSortLogic> logic) : m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("characterSortBody"));
        setMinimumHeight(BookCharacterSortDialog::kHeight - 200);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *hint = characterSortLabel(QStringLiteral("按住四线图标可调整同一分组内的角色顺序"), 12, ThemeUtil::mutedTextColor());
        column->addWidget(hint);
        auto *host = new QWidget;
        m_stack = new QStackedLayout(host);
        auto *loading = new QWidget;
        auto *centre = new QVBoxLayout(loading);
        centre->addStretch(1);
        centre->addWidget(new CharacterLoadingRing, 0, Qt::AlignHCenter);
        centre->addStretch(1);
        // The order of the addWidget calls matters, as refresh() selects pages by index: 0
        // loading, 1 empty, 2 the scrolled list.
        m_stack->addWidget(loading);
        auto *empty = characterSortLabel(QStringLiteral("暂无角色，点击右上角新建"), 12, ThemeUtil::mutedTextColor());
        empty->setObjectName(QStringLiteral("characterSortEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(empty);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:1px solid %1;border-radius:8px}")
                                    .arg(characterSortCss(ThemeUtil::containerSeparatorColor())));
        CharacterPaintedRowList::thinScrollBar(m_scroll);
        m_stack->addWidget(m_scroll);
        column->addWidget(host, 1);
        characterSortOpenBody() = this;
        // The dialog's builder and a running reorder also hold the logic, so it can outlive this
        // widget; the guard turns a late redraw into a no-op.
        QPointer<CharacterSortBody> guard(this);
        m_logic->onRedraw = [guard] {
            if (guard) guard->refresh();
        };
        // Needs the stack and scroll area made above. The callback is already set as well, so a
        // redraw during start() reaches this widget.
        refresh();
        m_logic->start();
    }
    // Closing marks the logic as finished even while others still hold it; the drag callback
    // checks this before reordering.
    ~CharacterSortBody() override { m_logic->close(); }

    std::shared_ptr<BookCharacterSortLogic> logic() const { return m_logic; }
    // Null for a key with no list, which includes a group without characters. Ungrouped characters
    // are under the QString() key.
    CharacterReorderList *section(const QString &key) const { return m_sections.value(key); }

private:
    void addSection(QVBoxLayout *column, const QString &key, const QString &title, const QList<BookCharacterEntity> &characters)
    {
        if (characters.isEmpty()) return;
        auto *header = characterSortLabel(QStringLiteral("%1（%2）").arg(title).arg(characters.size()), 12, ThemeUtil::mutedTextColor(),
                                          QFont::Medium);
        header->setObjectName(QStringLiteral("sortSection:") + key);
        header->setContentsMargins(12, 10, 12, 4);
        column->addWidget(header);
        auto *list = new CharacterReorderList(BookCharacterSortDialog::kRowHeight);
        list->setObjectName(QStringLiteral("sortRows:") + key);
        QList<QWidget *> rows;
        QList<QWidget *> handles;
        for (int i = 0; i < characters.size(); ++i) {
            const BookCharacterEntity &c = characters[i];
            // The last row gets no separator: of three rows, 0 and 1 have a bottom line and 2 has
            // none.
            const bool last = i == characters.size() - 1;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("sortRow"));
            row->setProperty("characterId", c.id);
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("#sortRow{background:%1;%2}")
                                   .arg(characterSortCss(ThemeUtil::containerColor()),
                                        last ? QString()
                                             : QStringLiteral("border-bottom:1px solid %1").arg(characterSortCss(ThemeUtil::containerSeparatorColor()))));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 0, 12, 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addStretch(1);
            texts->addWidget(characterSortLabel(c.name, 13, ThemeUtil::titleColor(), QFont::Medium));
            if (!c.summary.isEmpty()) texts->addWidget(characterSortLabel(c.summary, 11, ThemeUtil::mutedTextColor()));
            texts->addStretch(1);
            line->addLayout(texts, 1);
            auto *handle = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/drag_handle.svg"),
                                               .width = 16,
                                               .color = ThemeUtil::mutedTextColor()});
            handle->setAccessibleName(QStringLiteral("拖动排序"));
            line->addWidget(handle);
            rows << row;
            handles << handle;
        }
        // Both lists are filled in the same loop pass, so index i is the same character in each
        // and matches its position in the section.
        list->setRows(rows, handles);
        // Held weakly so that a list waiting for deletion doesn't keep the logic alive.
        std::weak_ptr<BookCharacterSortLogic> weak = m_logic;
        list->onReorder = [weak, key](int from, int to) {
            if (auto logic = weak.lock(); logic && !logic->isClosed())
                core::spawnDetached([](std::shared_ptr<BookCharacterSortLogic> l, QString k, int f, int t) -> QCoro::Task<> {
                    // The lambda captures nothing and takes its values as parameters, because a
                    // coroutine copies those into its frame while captures would die with the
                    // temporary lambda. The copied pointer keeps the logic alive until the move
                    // ends.
                    QCoro::Task<bool> moving = l->reorder(k, f, t);
                    co_await std::move(moving);
                }(logic, key, from, to),
                                    QStringLiteral("BookCharacterSortDialog.reorder"));
        };
        m_sections.insert(key, list);
        column->addWidget(list);
    }

    // The loading and empty cases return early and leave the old page and m_sections untouched, so
    // the stored list pointers still match live widgets.
    void refresh()
    {
        const auto &s = *m_logic;
        if (s.isLoading()) {
            m_stack->setCurrentIndex(0);
            return;
        }
        if (s.isEmpty()) {
            m_stack->setCurrentIndex(1);
            return;
        }
        m_stack->setCurrentIndex(2);
        // Emptied before the rebuild so that no key still points into the page about to be
        // deleted.
        m_sections.clear();
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("characterSortPage"));
        page->setStyleSheet(QStringLiteral("#characterSortPage{background:transparent}"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        for (const BookCharacterGroupEntity &g : s.groups()) addSection(column, g.id, g.name, s.section(g.id));
        addSection(column, QString(), QStringLiteral("未分组"), s.section(QString()));
        column->addStretch(1);
        // Read before the old page is taken out, since swapping the widget changes the bar's
        // range.
        const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
        // Null on the first build. setWidget() would delete the old page at once; taking it out
        // and deleting it later keeps it alive if the redraw was set off by one of its own lists,
        // whose handler is still running.
        if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
        m_scroll->setWidget(page);
        m_scroll->verticalScrollBar()->setValue(scroll);
    }

    std::shared_ptr<BookCharacterSortLogic> m_logic;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    // Lists of the current page by group id; the page owns them.
    QHash<QString, CharacterReorderList *> m_sections;
};

} // namespace

DialogHandle BookCharacterSortDialog::show() const
{
    auto logic = std::make_shared<BookCharacterSortLogic>(bookId, onChanged);
    const QString tag = QString::fromLatin1(BookCharacterSortLogic::kTag);
    auto builder = [logic, tag](const DialogHandle &) -> QWidget * {
        auto *body = new CharacterSortBody(logic);
        // Closes by tag, so the button needs no dialog handle.
        auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                     core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookCharacterSortDialog.close"));
                                                 }});
        close->setObjectName(QStringLiteral("characterSortClose"));
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = QStringLiteral("角色排序"),
                                             .body = body,
                                             .actions = {close},
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

std::shared_ptr<BookCharacterSortLogic> BookCharacterSortDialog::openLogic()
{
    // Null when no dialog is open. The returned pointer may be kept after closing, when the logic
    // reports itself closed.
    const auto body = characterSortOpenBody();
    return body ? body->logic() : nullptr;
}

QWidget *BookCharacterSortDialog::openPart(const QString &objectName)
{
    const auto body = characterSortOpenBody();
    return body ? body->findChild<QWidget *>(objectName) : nullptr;
}

// Plays a whole drag through the list's own begin, move and end steps. Positions count from 0
// within the section, and nothing happens if the dialog or section isn't there.
void BookCharacterSortDialog::dragRow(const QString &sectionKey, int from, int to)
{
    const auto body = characterSortOpenBody();
    if (!body) return;
    CharacterReorderList *rows = body->section(sectionKey);
    if (!rows) return;
    // Aims at row centres, using the same height the list was built with: from 0 to 2 moves from
    // half a row height to two and a half.
    rows->beginDrag(from, from * kRowHeight + kRowHeight / 2);
    rows->moveDrag(to * kRowHeight + kRowHeight / 2);
    rows->endDrag();
}
