/*
 * Shows the character panel: a search field above a stack holding a spinner, an empty text and the
 * row list. The logic object owns the data, and its onChanged leads to refresh(), which hands rows
 * and characters to the model and picks the page. One layout function serves painting, tooltips
 * and clicks, so the outline link reacts where it is drawn. Menu and dialog callbacks may run
 * after the panel is gone, so they hold weak references and test them first. Changes made in
 * dialogs come back as a reload of the logic.
 */
#include "pages/book/characters/list/book_character_list_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_panel_hooks.h"
#include "pages/book/characters/appearance/book_character_appearance_dialog.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/list/book_character_group_management_dialog.h"
#include "pages/book/characters/relations/book_character_relation_dialog.h"
#include "pages/book/characters/list/book_character_sort_dialog.h"
#include "utils/character/character_copy.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/row_list_view.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pixel sizes shared by rowHeight() and layoutFor(). Both add up the same lines and gaps, so a new
// line has to be entered in both or the rows would overlap or leave holes.
constexpr int kCharacterListPadLeft = 14;
constexpr int kCharacterListPadRight = 12;
constexpr int kCharacterListPadTop = 10;
constexpr int kCharacterListLine1 = 20;
constexpr int kCharacterListLine2 = 18;
constexpr int kCharacterListLine3 = 18;
constexpr int kCharacterListGap = 3;
constexpr int kCharacterListChipGap = 4;

struct CharacterListColours {
    QColor divider, hover, secondary, brand;
};

CharacterListColours characterListColours()
{
    // The colours are looked up at each call, so a changed editor configuration shows at the next
    // paint. Without a registered configuration the general theme colours serve.
    if (Get::isRegistered<EditorConfigLogic>()) {
        const auto config = Get::find<EditorConfigLogic>();
        return {config->chromeDividerColor(), config->chromeHoverColor(), config->chromeSecondaryTextColor(),
                config->chromeBrandTextColor()};
    }
    QColor hover = ThemeUtil::placeholderColor();
    hover.setAlphaF(0.15);
    return {ThemeUtil::containerSeparatorColor(), hover, ThemeUtil::mutedTextColor(), QColor::fromRgba(0xFF0099FF)};
}

// These fonts are used for measuring as well as for drawing. Drawing with another size or weight
// would make texts overrun the widths computed for them.
QFont characterListNameFont() { return ThemeUtil::uiFont(13, QFont::Medium); }
QFont characterListChipFont() { return ThemeUtil::uiFont(10, QFont::Medium); }
QFont characterListSummaryFont() { return ThemeUtil::uiFont(11); }
QFont characterListStatFont() { return ThemeUtil::uiFont(10); }

// The summary's row is one line: a summary written in paragraphs shows them side by side
// (drawn as typed, its second line would be squeezed into the first one's height).
QString characterListSummaryLine(const QString &summary)
{
    QString line = summary;
    // The pair goes first so that it yields one space: "a\r\nb" becomes "a b". Replaced singly,
    // the two characters would leave two spaces.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breakChar : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        line.replace(breakChar, QLatin1Char(' '));
    return line;
}

QString characterListAppearanceLine(const BookCharacterEntity &c)
{
    return CharacterCopy::appearanceSummary(c.mentionCount, c.chapterCount, c.characterScanStatus != 0);
}

int characterListChipWidth(const QString &text)
{
    // The text gets 12 px of padding up to the cap: a text 30 px wide makes a chip of 42, one of
    // 80 px stops at 64 and is elided.
    return std::min(BookCharacterListLogic::kTagChipMaxWidth, QFontMetrics(characterListChipFont()).horizontalAdvance(text) + 12);
}

} // namespace

// ---- the model ----------------------------------------------------------------------------------

void BookCharacterListModel::setRows(QList<BookCharacterListLogic::Row> rows, QList<BookCharacterEntity> characters)
{
    // Rows refer to characters by index, so both lists change inside one reset. A view that saw
    // new rows with old characters would show wrong names.
    beginResetModel();
    m_rows = std::move(rows);
    m_characters = std::move(characters);
    endResetModel();
}

const BookCharacterEntity *BookCharacterListModel::characterAt(int row) const
{
    // Headers and rows out of range give null, and callers take null as "not a character". The
    // pointer leads into m_characters and is good only until the next setRows().
    if (row < 0 || row >= m_rows.size() || m_rows[row].header) return nullptr;
    const int i = m_rows[row].character;
    return i >= 0 && i < m_characters.size() ? &m_characters[i] : nullptr;
}

int BookCharacterListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookCharacterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const auto &row = m_rows[index.row()];
    // Only text is offered through roles, for display and accessibility; the delegate reads the
    // row and the character directly from the model.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (row.header) return row.title + QStringLiteral(" %1个角色").arg(row.count);
    const BookCharacterEntity *c = characterAt(index.row());
    return c ? c->name : QVariant();
}

// ---- the delegate -------------------------------------------------------------------------------

int BookCharacterRowDelegate::rowHeight(const BookCharacterEntity &c)
{
    // Without a summary the row is 10 + 20 + 3 + 18 + 10 = 61 px high; a summary adds 3 + 18 and
    // makes it 82.
    int h = kCharacterListPadTop + kCharacterListLine1 + kCharacterListGap + kCharacterListLine3 + kCharacterListPadTop;
    if (!c.summary.isEmpty()) h += kCharacterListGap + kCharacterListLine2;
    return h;
}

BookCharacterRowDelegate::Layout BookCharacterRowDelegate::layoutFor(const BookCharacterEntity &c, const QRect &rect)
{
    // Parts that a character lacks keep their default empty rectangle, which painting and hit
    // tests take as absent. The result is in the coordinates of the given rectangle.
    Layout l;
    const int left = rect.left() + kCharacterListPadLeft;
    // QRect::right() is the last pixel inside. For a row 300 px wide at 0 it is 299, so the
    // content ends at 287 and the name starts at 30.
    const int right = rect.right() - kCharacterListPadRight;
    int y = rect.top() + kCharacterListPadTop;
    l.dot = QRect(left, y + (kCharacterListLine1 - 8) / 2, 8, 8);
    const QStringList tags = c.tags();
    int chipsWidth = 0;
    if (!tags.isEmpty()) {
        // At most two chips are shown, the first tag and a count of the rest: three tags give the
        // first one and "+2".
        l.chipTexts << tags.first();
        if (tags.size() > 1) l.chipTexts << QStringLiteral("+%1").arg(tags.size() - 1);
        for (const QString &t : l.chipTexts) chipsWidth += characterListChipWidth(t) + kCharacterListChipGap;
    }
    const int nameLeft = left + 8 + 8;
    // The chips are paid for first and the name takes what is left. In a row 300 px wide, one 42
    // px chip with its 4 px gap leaves 287 - 30 - 46 = 211 px for the name.
    const int nameRoom = std::max(0, right - nameLeft - chipsWidth);
    // A short name takes just its own width, so the chips follow it directly; the extra pixel
    // allows for rounding in the metrics.
    const int nameWidth = std::min(nameRoom, QFontMetrics(characterListNameFont()).horizontalAdvance(c.name) + 1);
    l.name = QRect(nameLeft, y, nameWidth, kCharacterListLine1);
    // The + 1 steps from the last pixel of the name to the first one after it; the gap then adds 6
    // px.
    int x = l.name.right() + 1 + kCharacterListChipGap + 2;
    for (const QString &t : l.chipTexts) {
        const int w = characterListChipWidth(t);
        l.chips << QRect(x, y + 2, w, kCharacterListLine1 - 4);
        x += w + kCharacterListChipGap;
    }
    // The union also covers the gap between the chips, so the tags' tooltip does not vanish when
    // the mouse crosses it.
    if (!l.chips.isEmpty()) l.tags = l.chips.first().united(l.chips.last());
    y += kCharacterListLine1;
    if (!c.summary.isEmpty()) {
        y += kCharacterListGap;
        l.summary = QRect(nameLeft, y, std::max(0, right - nameLeft), kCharacterListLine2);
        y += kCharacterListLine2;
    }
    y += kCharacterListGap;
    int statRight = right;
    if (!c.outlineChapterId.isEmpty()) {
        // The 20 px beyond the text hold its left inset and the chevron. Painting takes off 4 on
        // the left and 14 on the right, which leaves the text 2 px to spare.
        const int linkWidth = QFontMetrics(characterListStatFont()).horizontalAdvance(QStringLiteral("角色设定大纲")) + 8 + 12;
        // The + 1 makes the link end exactly on the inclusive right edge. The appearance text then
        // stops short of the link and is elided rather than drawn under it.
        l.outlineLink = QRect(right - linkWidth + 1, y, linkWidth, kCharacterListLine3);
        statRight = l.outlineLink.left() - 6;
    }
    l.appearance = QRect(nameLeft, y, std::max(0, statRight - nameLeft), kCharacterListLine3);
    return l;
}

QSize BookCharacterRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so this delegate works only directly on a BookCharacterListModel; a
    // proxy model in between would break it.
    const auto *model = static_cast<const BookCharacterListModel *>(index.model());
    const BookCharacterEntity *c = model->characterAt(index.row());
    // A null character here means a header row.
    return {option.rect.width(), c ? rowHeight(*c) : kHeaderHeight};
}

void BookCharacterRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const BookCharacterListModel *>(index.model());
    const CharacterListColours look = characterListColours();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const auto &row = model->rows()[index.row()];
    if (row.header) {
        const QRect r = option.rect.adjusted(kCharacterListPadLeft, 0, -kCharacterListPadRight, 0);
        const QFont font = ThemeUtil::uiFont(11, QFont::Medium);
        p->setFont(font);
        p->setPen(look.secondary);
        // The count is measured first and shown whole; the title gets the remaining width less 8
        // px and is elided to fit.
        const QString count = QStringLiteral("%1个角色").arg(row.count);
        const int countWidth = QFontMetrics(font).horizontalAdvance(count);
        p->drawText(QRect(r.right() - countWidth, r.top(), countWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, count);
        p->drawText(QRect(r.left(), r.top(), std::max(0, r.width() - countWidth - 8), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(row.title, Qt::ElideRight, std::max(0, r.width() - countWidth - 8)));
        p->restore();
        return;
    }
    const BookCharacterEntity *c = model->characterAt(index.row());
    // A row whose index points to no character is left blank. The painter is restored on this way
    // out too, as the view goes on to use it for other rows.
    if (!c) {
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, look.hover);
    // The kept layout was made for a row at (0, 0), so a copy is moved to where this row now
    // stands. The kept entry itself must not be moved, or the next paint would shift it again.
    const KeptRow &kept = keptRow(*c, option.rect.width());
    Layout l = kept.layout;
    const QPoint at = option.rect.topLeft();
    for (QRect *r : {&l.dot, &l.name, &l.tags, &l.summary, &l.appearance, &l.outlineLink}) {
        if (!r->isNull()) r->translate(at);
    }
    for (QRect &r : l.chips) r.translate(at);
    p->setPen(Qt::NoPen);
    // The colour is read from the character at each paint and is not part of the kept row, so a
    // new colour shows without measuring again.
    p->setBrush(BookCharacterListLogic::colorOf(c->highlightColor));
    p->drawEllipse(QRectF(l.dot));
    p->setFont(characterListNameFont());
    p->setPen(ThemeUtil::titleColor());
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, kept.shownName);
    for (int i = 0; i < l.chips.size(); ++i) {
        p->setPen(Qt::NoPen);
        p->setBrush(ThemeUtil::pageBgColor());
        p->drawRoundedRect(QRectF(l.chips[i]), 4, 4);
        p->setFont(characterListChipFont());
        p->setPen(look.secondary);
        p->drawText(l.chips[i].adjusted(4, 0, -4, 0), Qt::AlignCenter, kept.shownChips[i]);
    }
    if (!l.summary.isEmpty()) {
        p->setFont(characterListSummaryFont());
        p->setPen(look.secondary);
        p->drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter, kept.shownSummary);
    }
    p->setFont(characterListStatFont());
    p->setPen(look.secondary);
    p->drawText(l.appearance, Qt::AlignLeft | Qt::AlignVCenter, kept.shownAppearance);
    if (!l.outlineLink.isEmpty()) {
        // State_MouseOver is set for the whole row, so the cursor itself is compared with the link
        // to decide on the second highlight.
        const QPoint cursor = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
        if ((option.state & QStyle::State_MouseOver) && l.outlineLink.contains(cursor)) {
            p->setPen(Qt::NoPen);
            p->setBrush(look.hover);
            p->drawRoundedRect(QRectF(l.outlineLink), 4, 4);
        }
        p->setPen(look.brand);
        p->drawText(l.outlineLink.adjusted(4, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("角色设定大纲"));
        // The chevron is centred 8 px in from the link's right edge, within the 14 px that the
        // text above leaves free.
        const QPointF mid(l.outlineLink.right() - 8, l.outlineLink.center().y() + 0.5);
        QPainterPath chevron;
        chevron.moveTo(mid + QPointF(-1.5, -3.5));
        chevron.lineTo(mid + QPointF(2, 0));
        chevron.lineTo(mid + QPointF(-1.5, 3.5));
        p->setPen(QPen(look.brand, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The path is open, and a brush would fill it as a triangle instead of leaving two
        // strokes.
        p->setBrush(Qt::NoBrush);
        p->drawPath(chevron);
    }
    p->restore();
}

bool BookCharacterRowDelegate::KeptRow::matches(const BookCharacterEntity &c, int rowWidth, const QString &family) const
{
    // The values compared are those that decide the widths and elided texts. Anything newly drawn
    // from the kept row has to be added here and stored in keptRow(), or old text would stay on
    // screen after a change.
    return width == rowWidth && name == c.name && summary == c.summary && tagsJson == c.tagsJson
           && outlineChapterId == c.outlineChapterId && mentionCount == c.mentionCount && chapterCount == c.chapterCount
           && scanStatus == c.characterScanStatus && fontFamily == family;
}

const BookCharacterRowDelegate::KeptRow &BookCharacterRowDelegate::keptRow(const BookCharacterEntity &c, int width) const
{
    // The family is part of the comparison because another font gives the same text another width.
    const QString family = characterListNameFont().family();
    auto found = m_kept.find(c.id);
    if (found != m_kept.end() && found->matches(c, width, family)) return *found;
    // The limit is tested only when a new id is about to be added, since replacing an outdated
    // entry does not make the store grow. At 4096 entries the whole store is dropped and fills
    // again from the rows being painted.
    if (found == m_kept.end() && m_kept.size() >= 4096) m_kept.clear(); // a cast that large shows a few screens at most
    KeptRow row;
    row.name = c.name;
    row.summary = c.summary;
    row.tagsJson = c.tagsJson;
    row.outlineChapterId = c.outlineChapterId;
    row.fontFamily = family;
    row.mentionCount = c.mentionCount;
    row.chapterCount = c.chapterCount;
    row.scanStatus = c.characterScanStatus;
    row.width = width;
    // Laying out at the origin makes the entry independent of scrolling; only the width matters,
    // and that is compared in matches().
    row.layout = layoutFor(c, QRect(0, 0, width, rowHeight(c)));
    const Layout &l = row.layout;
    row.shownName = QFontMetrics(characterListNameFont()).elidedText(c.name, Qt::ElideRight, l.name.width());
    // The chip's text is elided to its width less 8, the same 4 px on each side that painting
    // takes off. A 30 px text in its 42 px chip thus has 34 px to fit in.
    const QFontMetrics chipMetrics(characterListChipFont());
    // A little room beyond the measured width: the metrics round.
    for (int i = 0; i < l.chips.size(); ++i)
        row.shownChips << chipMetrics.elidedText(l.chipTexts[i], Qt::ElideRight, l.chips[i].width() - 8);
    if (!l.summary.isEmpty())
        row.shownSummary = QFontMetrics(characterListSummaryFont())
                               .elidedText(characterListSummaryLine(c.summary), Qt::ElideRight, l.summary.width());
    row.shownAppearance =
        QFontMetrics(characterListStatFont()).elidedText(characterListAppearanceLine(c), Qt::ElideRight, l.appearance.width());
    // Inserting under an id already present replaces the outdated entry. The returned reference is
    // good only until the next call, which may insert or clear.
    return *m_kept.insert(c.id, std::move(row));
}

bool BookCharacterRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const BookCharacterListModel *>(index.model());
    const BookCharacterEntity *c = model->characterAt(index.row());
    QString tip;
    if (c) {
        // The layout is computed at the row's real place, because the mouse position is compared
        // with it directly.
        const Layout l = layoutFor(*c, option.rect);
        // The name gets a tooltip only when it did not fit: its rectangle is narrower than the
        // text only if the room ran out.
        if (l.name.contains(event->pos()) && QFontMetrics(characterListNameFont()).horizontalAdvance(c->name) > l.name.width()) tip = c->name;
        else if (l.tags.contains(event->pos())) tip = BookCharacterListLogic::tagTooltip(c->tags()).value_or(QString());
        else if (l.summary.contains(event->pos())
                 && QFontMetrics(characterListSummaryFont()).horizontalAdvance(characterListSummaryLine(c->summary))
                        > l.summary.width())
            tip = c->summary;
    }
    if (tip.isEmpty()) {
        // Moving from a cut text to a part without a tooltip has to take the old one down. The
        // event counts as handled, so no default tooltip follows.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), PlainTextLabel::toolTip(tip), view);
    return true;
}

// ---- the panel ----------------------------------------------------------------------------------

BookCharacterListWidget::BookCharacterListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed,
                                                 QWidget *parent, BookCharacterListLogic::Reader reader)
    : QWidget(parent), m_menu(std::move(menu)),
      m_logic(std::make_shared<BookCharacterListLogic>(std::move(bookId), reversed, std::move(reader)))
{
    setObjectName(QStringLiteral("BookCharacterListWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchBox = new QWidget(this);
    searchBox->setObjectName(QStringLiteral("characterSearchBox"));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 8, 10, 6);
    auto *field = new QWidget(searchBox);
    field->setObjectName(QStringLiteral("characterSearchField"));
    field->setAttribute(Qt::WA_StyledBackground);
    QColor fieldFill = ThemeUtil::placeholderColor();
    fieldFill.setAlphaF(0.15);
    // The colour needs the form with alpha, since plain name() would drop it and paint the field
    // solid. The selector by object name keeps the style from the widgets inside.
    field->setStyleSheet(QStringLiteral("#characterSearchField{background:%1;border-radius:6px}").arg(fieldFill.name(QColor::HexArgb)));
    field->setFixedHeight(30);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(8, 0, 8, 0);
    fieldRow->setSpacing(6);
    fieldRow->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/full_search.svg"),
                                            .width = 14,
                                            .color = ThemeUtil::placeholderColor()}));
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("characterSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索角色、别名、标签或简介"));
    m_search->setFrame(false);
    m_search->setFont(ThemeUtil::uiFont(12));
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1}").arg(ThemeUtil::titleColor().name()));
    fieldRow->addWidget(m_search, 1);
    searchRow->addWidget(field);
    column->addWidget(searchBox);
    // This runs at each change of the text and filters the characters already in memory, without a
    // database read.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_logic->setSearchText(text); });

    auto *host = new QWidget(this);
    m_stack = new QStackedLayout(host);
    m_spinner = row_list_view::createLoadingRing(host, [] { return characterListColours().secondary; });
    m_stack->addWidget(m_spinner);
    m_empty = new QWidget(host);
    m_empty->setObjectName(QStringLiteral("characterEmpty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/person.svg"),
                                               .width = 34,
                                               .color = ThemeUtil::placeholderColor()}),
                           0, Qt::AlignHCenter);
    emptyColumn->addSpacing(8);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("characterEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setFont(ThemeUtil::uiFont(11));
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);
    m_list = row_list_view::create(host, QStringLiteral("characterList"), this, false);
    // A view does not take ownership of its model or delegate, so both get the list as parent and
    // go away with it.
    m_model = new BookCharacterListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BookCharacterRowDelegate(m_list));
    m_stack->addWidget(m_list);
    column->addWidget(host, 1);

    // The catalogue's + and ⋯ act on this panel while it exists.
    QPointer<BookCharacterListWidget> self(this);
    m_menuHooks = std::make_unique<BookMenuPanelHooks>();
    m_menuHooks->install(m_menu, this, BookMenuLogic::Slot::characterCreate, BookMenuLogic::Slot::characterMore,
                         &BookCharacterListWidget::openCreate, &BookCharacterListWidget::showMore);
    // The callback is in place before start(), so the first load already reaches the panel.
    m_logic->onChanged = [self] {
        if (self) self->refresh();
    };
    // The logic begins in its loading state, so this call puts the spinner up before any data
    // arrives.
    refresh();
    // Starting comes last because a load's result leads to refresh(), which uses the stack, the
    // model and the empty text built above.
    m_logic->start();
}

BookCharacterListWidget::~BookCharacterListWidget()
{
    // The menu hooks go first, so the catalogue's buttons no longer lead to a panel being
    // destroyed.
    m_menuHooks->release();
    // A running load holds the logic and can outlive the panel; closing makes it end without
    // storing or announcing anything.
    m_logic->close();
}

void BookCharacterListWidget::setParams(const QString &bookId, bool reversed)
{
    m_logic->setParams(bookId, reversed);
}

bool BookCharacterListWidget::isSpinnerShown() const
{
    return m_stack->currentWidget() == m_spinner;
}

bool BookCharacterListWidget::isEmptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}

void BookCharacterListWidget::refresh()
{
    // The colour is set again at each refresh, so the label follows a theme changed since the last
    // one.
    QPalette palette = m_emptyText->palette();
    palette.setColor(QPalette::WindowText, characterListColours().secondary);
    m_emptyText->setPalette(palette);
    // Loading is true only until the first load succeeds or reports a failure, as nothing sets it
    // again. Later reloads therefore keep the list on screen instead of flashing the spinner.
    if (m_logic->isLoading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    // Rows and characters are taken in the same call with no wait between them, so the indexes in
    // the rows fit the characters given to the model.
    const QList<BookCharacterListLogic::Row> rows = m_logic->rows();
    // The flat list lays its rows out as they scroll in; the sections are laid out whole.
    m_list->setLayoutMode(m_logic->isGrouped() ? QListView::SinglePass : QListView::Batched);
    m_model->setRows(rows, m_logic->characters());
    if (rows.isEmpty()) {
        m_emptyText->setText(m_logic->emptyText());
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

bool BookCharacterListWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The row list helper decides what counts as a click and passes on its place and button; an
    // event it takes goes no further.
    const auto click = [this](QPoint viewportPos, Qt::MouseButton button) { clickAt(viewportPos, button); };
    if (row_list_view::filterViewportEvent(m_list, watched, event, click)) return true;
    return QWidget::eventFilter(watched, event);
}

void BookCharacterListWidget::clickAt(QPoint viewportPos, Qt::MouseButton button)
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    if (!index.isValid()) return;
    const BookCharacterEntity *found = m_model->characterAt(index.row());
    if (!found) return;
    // The character is copied because the pointer leads into the model, and a reload while a
    // dialog or menu is open would replace what it points to.
    const BookCharacterEntity c = *found;
    if (button == Qt::RightButton) {
        // The menu is placed in window coordinates, while the click came in those of the viewport.
        showItemMenu(c, m_list->viewport()->mapTo(window(), viewportPos));
        return;
    }
    if (button != Qt::LeftButton) return;
    // visualRect() and the click share the viewport's coordinates, so the layout can be tested
    // without a conversion. A click on the link opens the outline, one elsewhere in the row opens
    // the card.
    const auto layout = BookCharacterRowDelegate::layoutFor(c, m_list->visualRect(index));
    if (!layout.outlineLink.isEmpty() && layout.outlineLink.contains(viewportPos)) openOutline(c.outlineChapterId);
    else openDetails(c);
}

void BookCharacterListWidget::openCard(std::optional<BookCharacterEntity> c, bool startEditing)
{
    const auto &s = *m_logic;
    // The card gets copies of the lists as they are now. The character's own outline is not among
    // the unavailable ones, so an existing binding can still be chosen; with no character the
    // empty id excepts nobody.
    BookCharacterEditDialogLogic::Request request{.bookId = s.bookId(), .character = c, .startEditing = startEditing};
    *request.outlines = s.outlines();
    *request.groups = s.groups();
    *request.unavailableOutlineIds = s.unavailableOutlineIds(c ? c->id : QString());
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    // Saving may finish after the panel was closed, so the logic is held weakly and asked whether
    // it is still open. Besides reloading, the pass after a save refreshes the highlights in the
    // editor panes.
    request.onSaved = [weak] {
        if (auto logic = weak.lock(); logic && !logic->isClosed())
            core::spawnDetached(logic->afterCharacterSaved(), QStringLiteral("BookCharacterListWidget.saved"));
    };
    BookCharacterEditDialog{.request = std::move(request)}.show();
}

void BookCharacterListWidget::openCreate()
{
    openCard(std::nullopt, false);
}

void BookCharacterListWidget::openEdit(const BookCharacterEntity &c)
{
    openCard(c, true);
}

void BookCharacterListWidget::openDetails(const BookCharacterEntity &c)
{
    openCard(c, false);
}

void BookCharacterListWidget::openOutline(const QString &outlineId)
{
    const auto outline = m_logic->outline(outlineId);
    // The outline is looked up among those last loaded, so a binding to one that is no longer
    // there does nothing when clicked.
    if (!outline || !m_menu || m_menu->isClosed()) return;
    core::spawnDetached(m_menu->openChapterInNewPane(*outline), QStringLiteral("BookCharacterListWidget.outline"));
}

void BookCharacterListWidget::showAppearances(const BookCharacterEntity &c)
{
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    // The changed character handed over is ignored, because the whole list is read again.
    BookCharacterAppearanceDialog{.bookId = m_logic->bookId(), .character = c, .onChanged = [weak](const BookCharacterEntity &) {
                                      if (auto logic = weak.lock(); logic && !logic->isClosed())
                                          core::spawnDetached(logic->load(), QStringLiteral("BookCharacterListWidget.appearances"));
                                  }}
        .show();
}

void BookCharacterListWidget::confirmDelete(const BookCharacterEntity &c)
{
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    const QString id = c.id;
    CustomAlertDialog{.title = QStringLiteral("删除角色"),
                      .content = QStringLiteral("删除后角色会进入回收站，正文和绑定的角色设定大纲不会被删除。"),
                      .onConfirm = [weak, id] {
                          // The lambda captures nothing and takes its values as parameters.
                          // Parameters are copied into the coroutine's frame, while captures
                          // belong to the lambda object, which is gone once the handler returns
                          // and the coroutine may still be waiting.
                          auto run = [](std::shared_ptr<BookCharacterListLogic> logic, QString id) -> QCoro::Task<> {
                              QCoro::Task<bool> moving = logic->moveToTrash(id);
                              // The result is dropped here, since moveToTrash() shows its own
                              // toast on failure and reloads on success.
                              co_await std::move(moving);
                          };
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(run(logic, id), QStringLiteral("BookCharacterListWidget.delete"));
                      },
                      .clickMaskDismiss = false}
        .show();
}

void BookCharacterListWidget::showItemMenu(const BookCharacterEntity &c, QPoint windowPos)
{
    QPointer<BookCharacterListWidget> self(this);
    // The entries carry a copy of the character as it was when the menu opened, so a reload in the
    // meantime does not affect them.
    QList<CustomPopoverMenuItem> items{{.title = QStringLiteral("编辑角色"), .onTap = [self, c] {
                                            if (self) self->openEdit(c);
                                        }}};
    // Opening the outline is offered only for a character bound to one, so the number of entries
    // varies.
    if (!c.outlineChapterId.isEmpty())
        items.append({.title = QStringLiteral("打开大纲"), .onTap = [self, id = c.outlineChapterId] {
                          if (self) self->openOutline(id);
                      }});
    items.append({.title = QStringLiteral("出场记录"), .onTap = [self, c] {
                      if (self) self->showAppearances(c);
                  }});
    items.append({.title = QStringLiteral("删除角色"), .color = ThemeUtil::errorColor(), .onTap = [self, c] {
                      if (self) self->confirmDelete(c);
                  }});
    CustomPopoverMenu menu;
    menu.items = items;
    menu.anchorElement = this;
    menu.itemHeight = 34;
    menu.width = 85;
    // The target is the clicked point itself; the position and size passed in are ignored.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

QStringList BookCharacterListWidget::moreTitles() const
{
    // The order matters: showMore() picks titles by position, 0 to 6, so a title added or moved
    // here needs the same change there. The second title names the order a tap leads to, so a
    // reversed list offers 角色正序.
    return {QStringLiteral("角色关系"), m_logic->isReversed() ? QStringLiteral("角色正序") : QStringLiteral("角色倒序"),
            QStringLiteral("角色排序"), QStringLiteral("分组管理"), QStringLiteral("出场统计"), QStringLiteral("高亮设置"),
            QStringLiteral("回收站")};
}

void BookCharacterListWidget::showMore(QWidget *anchor)
{
    std::weak_ptr<BookMenuLogic> weakMenu = m_menu;
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    QPointer<BookCharacterListWidget> self(this);
    const QStringList titles = moreTitles();
    const QString bookId = m_logic->bookId();
    const QList<BookCharacterEntity> characters = m_logic->characters();
    // Handed to the sorting and group dialogs, which may report a change after the panel has been
    // closed; then it does nothing.
    auto reload = [weak] {
        if (auto logic = weak.lock(); logic && !logic->isClosed())
            core::spawnDetached(logic->load(), QStringLiteral("BookCharacterListWidget.changed"));
    };
    CustomPopoverMenu menu;
    menu.anchorContext = anchor;
    menu.itemHeight = 34;
    menu.width = 105;
    menu.items = {
        {.title = titles[0], .icon = QStringLiteral("assets/svgs/character_relation.svg"),
         .onTap = [bookId, characters] { BookCharacterRelationDialog::show(bookId, {}, characters); }},
        {.title = titles[1], .icon = QStringLiteral("assets/svgs/sort.svg"), .onTap = [weakMenu] {
             // The order is switched in the menu logic rather than here; the panel's own flag
             // changes only through setParams().
             if (auto m = weakMenu.lock(); m && !m->isClosed()) m->switchCharacterListOrder();
         }},
        {.title = titles[2], .icon = QStringLiteral("assets/svgs/article_sort.svg"),
         .onTap = [bookId, reload] { BookCharacterSortDialog{.bookId = bookId, .onChanged = reload}.show(); }},
        {.title = titles[3], .icon = QStringLiteral("assets/svgs/group_edit.svg"),
         .onTap = [bookId, reload] { BookCharacterGroupManagementDialog{.bookId = bookId, .onChanged = reload}.show(); }},
        {.title = titles[4], .icon = QStringLiteral("assets/svgs/full_search.svg"), .onTap = [self] {
             if (self) self->showStatisticsMenu();
         }},
        {.title = titles[5], .icon = QStringLiteral("assets/svgs/edit.svg"), .onTap = [self] {
             if (self) self->showHighlightSetting();
         }},
        {.title = titles[6], .icon = QStringLiteral("assets/svgs/trash_stroke.svg"), .onTap = [weakMenu] {
             if (auto m = weakMenu.lock(); m && !m->isClosed()) m->enterCharacterTrash();
         }},
    };
    menu.show();
}

void BookCharacterListWidget::showHighlightSetting()
{
    // Without a registered editor configuration the second entry is preselected and choosing one
    // stores nothing.
    const int current = Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>()->characterHighlightModeIndex() : 1;
    SingleSelectionDialog{.title = QStringLiteral("角色名字高亮样式"),
                          .items = {QStringLiteral("关闭"), QStringLiteral("文字颜色"), QStringLiteral("浅色背景"), QStringLiteral("下划线")},
                          .selectedIndex = current,
                          .onSelected = [](int index) {
                              // The stored value is the position in the list above, so reordering
                              // its entries would change what a saved setting means.
                              if (Get::isRegistered<EditorConfigLogic>()) Get::find<EditorConfigLogic>()->setCharacterHighlightModeIndex(index);
                          }}
        .show();
}

void BookCharacterListWidget::showStatisticsMenu()
{
    QPointer<BookCharacterListWidget> self(this);
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    SingleSelectionDialog{.title = QStringLiteral("出场统计"),
                          .items = {QStringLiteral("扫描统计"), QStringLiteral("重建统计")},
                          .selectedIndex = 0,
                          .onSelected = [self, weak](int index) {
                              // Rebuilding replaces stored statistics and so asks first, which
                              // needs the panel. The plain scan needs only the logic and runs even
                              // if the panel has gone but the logic is still open.
                              if (index == 1) {
                                  if (self) self->confirmRebuild();
                                  return;
                              }
                              if (auto logic = weak.lock(); logic && !logic->isClosed())
                                  core::spawnDetached(logic->scan(false), QStringLiteral("BookCharacterListWidget.scan"));
                          }}
        .show();
}

void BookCharacterListWidget::confirmRebuild()
{
    std::weak_ptr<BookCharacterListLogic> weak = m_logic;
    CustomAlertDialog{.title = QStringLiteral("重建出场统计"),
                      .content = QStringLiteral("将重新扫描全书正文并替换已有统计缓存。角色与正文不会被修改。"),
                      .onConfirm = [weak] {
                          // The flag true asks for the forced scan, which differs from the menu's
                          // first entry by that flag and by its loading text. The reload after it
                          // is done inside scan().
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(logic->scan(true), QStringLiteral("BookCharacterListWidget.rebuild"));
                      },
                      .clickMaskDismiss = false}
        .show();
}
