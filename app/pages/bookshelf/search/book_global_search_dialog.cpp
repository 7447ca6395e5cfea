/*
 * Builds the search dialog around one shared logic object, which holds the results, the loading
 * and error flags and the account checks, while the widgets only mirror it. Typing, Return and the
 * buttons call into the logic; its change notice runs the content's refresh(), which resets the
 * list model and picks between the list with its footer and a message. A click has the logic turn
 * the hit into a target, which closes the dialog and becomes the result of show(). Opening that
 * target is a separate step: pending saves are flushed, the book is loaded and the editor route
 * pushed, with the session checked again after each wait.
 */
#include "pages/bookshelf/search/book_global_search_dialog.h"
#include "widget/separator_line.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/search/book_search.h"
#include "pages/book/book_editor_logic.h"
#include "pages/bookshelf/search/book_global_search_logic.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGlobalSearchMatch = 0xFF0099FF;
// Fixed, as paint() places the parts by hand: less the margins of 12 and 10, 82 remain, with the
// title at 0 to 20, the snippet at 26 to 59.6 and the footer at 66 to 82. A taller part needs a
// larger number here.
constexpr int kGlobalSearchRowHeight = 104;

// A flat link-like button owned by `parent`. The disabled colour sits in the style sheet, so a
// caller that sets its own sheet, as the close button does, replaces that too.
QPushButton *globalSearchAction(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(ThemeUtil::uiFont(13));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #0099FF; padding: 2px 6px; }"
                                         "QPushButton:disabled { color: %1; }")
                              .arg(ThemeUtil::disabledTextColor().name()));
    return button;
}

// The text's formats with the query's matches coloured.
QList<QTextLayout::FormatRange> globalSearchHighlights(const QString &text, const QString &query)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const qsizetype start : bookTextMatches(text, query)) {
        QTextLayout::FormatRange r;
        r.start = int(start);
        // A match is taken to be exactly as long as the query, so only its start is needed.
        r.length = int(query.size());
        r.format.setForeground(QColor::fromRgba(kGlobalSearchMatch));
        ranges.append(r);
    }
    return ranges;
}

// Draws `text` in at most `maxLines` lines of `rect`, the last one cut with "…".
void globalSearchDrawText(QPainter *p, const QRectF &rect, const QString &text, const QString &query, const QFont &font,
                          const QColor &color, int maxLines, qreal lineHeight)
{
    // Two passes: the text is first broken into at most `maxLines` lines to learn whether some is
    // left over, then painted line by line, with a cut last line laid out anew.
    QTextLayout layout(text, font);
    layout.setFormats(globalSearchHighlights(text, query));
    QTextOption option;
    option.setWrapMode(maxLines > 1 ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        // Lines are spaced by the caller's height, not by the font's own.
        y += lineHeight;
        if (++lines == maxLines) {
            // Text remains when the last permitted line ends early: with 100 characters and a
            // second line that starts at 40 and holds 40, 80 < 100 marks it as cut.
            cut = line.textStart() + line.textLength() < text.size();
            break;
        }
    }
    layout.endLayout();
    p->save();
    p->setPen(color);
    p->setClipRect(rect);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == layout.lineCount() - 1 && cut;
        if (!last) {
            layout.draw(p, rect.topLeft(), {}, QRectF(rect.left(), rect.top() + line.y(), rect.width(), lineHeight));
            continue;
        }
        // The last visible line: its text elided and drawn plain, the matches in it coloured.
        const QFontMetricsF fm(font);
        // Everything from the line's start to the end of the text, not just what fitted: the
        // fitted part alone would not overflow, so elidedText() would add no "…".
        const QString rest = text.mid(line.textStart());
        const QString shown = fm.elidedText(rest, Qt::ElideRight, rect.width());
        QTextLayout tail(shown, font);
        // Searched again, because offsets now count from the line's start and the end has changed.
        // A match that began on the line before, or that the "…" cuts through, is not whole in
        // `shown` and stays plain.
        QList<QTextLayout::FormatRange> formats = globalSearchHighlights(shown, query);
        tail.setFormats(formats);
        tail.beginLayout();
        QTextLine only = tail.createLine();
        // The 4 spare pixels keep a rounding difference from wrapping the end of the text onto a
        // second line, which is never created here.
        only.setLineWidth(rect.width() + 4);
        only.setPosition(QPointF(0, 0));
        tail.endLayout();
        tail.draw(p, QPointF(rect.left(), rect.top() + line.y()));
    }
    p->restore();
}

} // namespace

// A flat model without rows of its own: it reads the logic's results at each call, so reload()
// must follow a change of them for the view to notice.
class BookGlobalSearchContent::Model final : public QAbstractListModel {
public:
    Model(std::shared_ptr<BookGlobalSearchLogic> logic, QObject *parent)
        : QAbstractListModel(parent), m_logic(std::move(logic))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_logic->results().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_logic->results().size()) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m_logic->results().at(index.row()).title;
        return {};
    }
    void reload()
    {
        // Nothing stands between the two calls because the results have already changed in the
        // logic; the reset only makes the view ask for the row count and rows again.
        beginResetModel();
        endResetModel();
    }
    const BookGlobalSearchLogic &logic() const { return *m_logic; }

private:
    // A share of its own: child objects are destroyed after the content's members, so the
    // content's own pointer is already released when the model goes.
    std::shared_ptr<BookGlobalSearchLogic> m_logic;
};

// Paints a row straight from the logic's result of the same index; the model's data() serves only
// the display and accessibility texts.
class BookGlobalSearchContent::Delegate final : public QStyledItemDelegate {
public:
    Delegate(const Model *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kGlobalSearchRowHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BookGlobalSearchLogic &logic = m_model->logic();
        // The results can be shorter than the view's rows until the model is reset, so a late
        // paint must not read past the end.
        if (index.row() >= logic.results().size()) return;
        const BookSearchResult &r = logic.results().at(index.row());
        const QRect row = option.rect;
        // The same conditions under which openRow() ignores a click; keep the two in step, or a
        // row lights up that does nothing.
        const bool clickable =
            !logic.isViewingResult() && !logic.isOpening() && !logic.isLoading() && !logic.isLoadingMore();
        if (clickable && (option.state & QStyle::State_MouseOver)) p->fillRect(row, ThemeUtil::pageBgColor());
        const QRectF inner = QRectF(row).adjusted(20, 12, -20, -10);
        const QFont titleFont = ThemeUtil::uiFont(13, QFont::DemiBold);
        // Only the author's own text is marked: a stand-in ("无标题", "无其他文本", the
        // catalogue line of a book or volume) never is, whatever the keyword.
        const QString titleQuery = r.matchedInTitle ? logic.query() : QString();
        globalSearchDrawText(p, QRectF(inner.left(), inner.top(), inner.width(), 20), r.title, titleQuery, titleFont,
                             ThemeUtil::titleColor(), 1, 20);
        const bool blankSnippet = r.snippet.trimmed().isEmpty();
        // A snippet of spaces or line breaks alone counts as blank too, otherwise the row would
        // show an empty gap.
        const QString snippet = blankSnippet ? QStringLiteral("无其他文本") : r.snippet;
        const QString snippetQuery = r.source == 2 && !blankSnippet ? logic.query() : QString();
        const QFont snippetFont = ThemeUtil::uiFont(12);
        const qreal lineHeight = 12 * 1.4;
        globalSearchDrawText(p, QRectF(inner.left(), inner.top() + 26, inner.width(), lineHeight * 2), snippet,
                             snippetQuery, snippetFont, ThemeUtil::subtitleColor(), 2, lineHeight);
        const QFont small = ThemeUtil::uiFont(11);
        const QFontMetrics sm(small);
        QString tail = QString::number(r.matchCount) + QStringLiteral("处");
        // A time of 0 or less means none is known, and the footer then shows the count alone.
        if (r.updatedAt > 0)
            tail += QStringLiteral("            ") + TimeUtil::format(r.updatedAt, QStringLiteral("yyyy-MM-dd HH:mm"));
        const int tailWidth = sm.horizontalAdvance(tail);
        const QRectF footer(inner.left(), inner.bottom() - 16, inner.width(), 16);
        p->save();
        p->setFont(small);
        p->setPen(ThemeUtil::mutedTextColor());
        // The count and time are measured first and the path gets what is left: 680 wide with a
        // tail of 200 leaves 680 - 200 - 12 = 468. A very narrow row would go negative, hence the
        // floor of 0.
        const int pathRoom = std::max(0, int(footer.width()) - tailWidth - 12);
        p->drawText(QRectF(footer.left(), footer.top(), pathRoom, footer.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(r.path, Qt::ElideRight, pathRoom));
        p->drawText(footer, Qt::AlignRight | Qt::AlignVCenter, tail);
        // The thin separator under the row.
        p->fillRect(QRectF(row.left() + 20, row.bottom(), row.width() - 40, 0.5), ThemeUtil::containerSeparatorColor());
        p->restore();
    }

private:
    const Model *m_model;
};

QSize BookGlobalSearchContent::sizeFor(QSize window)
{
    // A share of the window up to a ceiling: 1200 x 800 gives min(1056, 720) x min(656, 680), so
    // 720 x 656.
    return {std::min(int(window.width() * 0.88), 720), std::min(int(window.height() * 0.82), 680)};
}

// Builds the widgets from top to bottom, wires them to the logic and only then subscribes and
// refreshes, since refresh() touches nearly all of them and they are null until made.
BookGlobalSearchContent::BookGlobalSearchContent(std::shared_ptr<BookGlobalSearchLogic> logic,
                                                 std::function<void(BookSearchTarget)> chosen, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("BookGlobalSearchContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("全局搜索"), header);
    title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    headerRow->addWidget(title, 1);
    auto *close = globalSearchAction(QStringLiteral("✕"), header);
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-size: 15px; }")
                             .arg(ThemeUtil::mutedTextColor().name()));
    headerRow->addWidget(close);
    // Closes by tag and never calls m_chosen, so show() completes without a target.
    connect(close, &QPushButton::clicked, this,
            [] { core::spawnDetached(DialogLayer::dismiss(QString::fromUtf8(BookGlobalSearchDialog::kTag)),
                                     QStringLiteral("BookGlobalSearchDialog.close")); });
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    auto *searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(20, 14, 14, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("BookGlobalSearchField"));
    m_field->setPlaceholderText(QStringLiteral("搜索书名、卷名、标题和正文"));
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setFixedHeight(36);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 0 10px;"
                                          " background: transparent; color: %2; }"
                                          "QLineEdit:focus { border-color: #0099FF; }")
                               .arg(ThemeUtil::containerSeparatorColor().name(), ThemeUtil::titleColor().name()));
    // Needed for input method events: text still being composed is not part of the field's text
    // and raises no textChanged.
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    m_searchAction = globalSearchAction(QStringLiteral("搜索"), this);
    searchRow->addWidget(m_searchAction);
    column->addLayout(searchRow);

    auto *noteRow = new QHBoxLayout();
    noteRow->setContentsMargins(20, 6, 14, 6);
    auto *note = new QLabel(QStringLiteral("本机全部书籍 · 含章节与大纲"), this);
    note->setFont(ThemeUtil::uiFont(12));
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    note->setPalette(notePalette);
    noteRow->addWidget(note, 1);
    m_refreshAction = globalSearchAction(QStringLiteral("刷新"), this);
    noteRow->addWidget(m_refreshAction);
    column->addLayout(noteRow);

    // Held weakly by the button handlers, so a connection does not prolong the logic's life.
    const std::weak_ptr<BookGlobalSearchLogic> weak = m_logic;
    auto plainSearch = [weak] {
        if (const auto l = weak.lock()) core::spawnDetached(l->search(), QStringLiteral("BookGlobalSearchDialog.search"));
    };
    auto refreshSearch = [weak] {
        if (const auto l = weak.lock())
            core::spawnDetached(l->search({.preserveResults = true}), QStringLiteral("BookGlobalSearchDialog.refresh"));
    };
    // Return is not covered by the disabled state of the search button, so search() can also be
    // called from here while another search runs.
    connect(m_field, &QLineEdit::returnPressed, this, plainSearch);
    connect(m_searchAction, &QPushButton::clicked, this, plainSearch);
    connect(m_refreshAction, &QPushButton::clicked, this, refreshSearch);
    // m_composing is already up to date here, as eventFilter() sets it before the field handles
    // the event that changes the text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_logic->setKeywordInput(text, m_composing);
    });

    // A view owns neither its model nor its delegate, so both get a parent that deletes them.
    m_model = new Model(m_logic, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("BookGlobalSearchList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Lets the view measure one row for all; this holds only while sizeHint() gives each row the
    // same height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    column->addWidget(m_list, 1);

    m_footerRow = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(m_footerRow);
    footerLayout->setContentsMargins(20, 6, 20, 10);
    footerLayout->addStretch(1);
    m_footer = new QLabel(m_footerRow);
    m_footer->setFont(ThemeUtil::uiFont(12));
    QPalette footerPalette = m_footer->palette();
    footerPalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_footer->setPalette(footerPalette);
    footerLayout->addWidget(m_footer);
    m_footerAction = globalSearchAction(QString(), m_footerRow);
    footerLayout->addWidget(m_footerAction);
    footerLayout->addStretch(1);
    column->addWidget(m_footerRow);
    connect(m_footerAction, &QPushButton::clicked, this, [weak] {
        const auto l = weak.lock();
        if (!l) return;
        // An error comes before further pages: with both present the click repeats the search and
        // keeps the results. refresh() labels the button in the same order, so change both
        // together.
        const bool more = !l->errorText() && l->hasMore();
        core::spawnDetached(l->search({.more = more, .preserveResults = !more}), QStringLiteral("BookGlobalSearchDialog.more"));
    });

    auto *messageBox = new QWidget(this);
    auto *messageColumn = new QVBoxLayout(messageBox);
    // One part of the free height goes above the text and two below, which puts it over the
    // middle.
    messageColumn->addStretch(1);
    m_message = new QLabel(messageBox);
    m_message->setObjectName(QStringLiteral("BookGlobalSearchMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(ThemeUtil::uiFont(13));
    m_message->setPalette(footerPalette);
    messageColumn->addWidget(m_message);
    m_messageAction = globalSearchAction(QStringLiteral("重试"), messageBox);
    messageColumn->addWidget(m_messageAction, 0, Qt::AlignHCenter);
    messageColumn->addStretch(2);
    column->addWidget(messageBox, 1);
    // A plain search is enough, since this button appears only when there are no results to keep.
    connect(m_messageAction, &QPushButton::clicked, this, plainSearch);
    m_message->parentWidget()->setObjectName(QStringLiteral("BookGlobalSearchMessageBox"));

    // This callback and the next capture `this` without owning it, so they may run only while the
    // content lives.
    m_logic->setScrollToTop([this] { m_list->scrollToTop(); });
    m_logic->setClearField([this] {
        // clear() would otherwise emit textChanged and send an empty keyword back to the logic
        // that asked for the clearing.
        const QSignalBlocker block(m_field);
        m_field->clear();
    });
    m_subscription = m_logic->listen([this] { refresh(); });
    refresh();
    if (m_logic->maySearch()) m_field->setFocus(Qt::OtherFocusReason);
}

// The order matters: the flag first tells a running openRow() task that the content is gone, then
// the subscription ends, so that no notice raised by dispose() could reach refresh() on a
// half-destroyed widget.
BookGlobalSearchContent::~BookGlobalSearchContent()
{
    *m_alive = false;
    m_subscription.cancel();
    m_logic->dispose();
}

bool BookGlobalSearchContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::InputMethod) {
        // The field takes the event first, so the text is the new one when the logic hears it.
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        // event() is virtual, so the field's own handler runs. Calling it directly passes by the
        // event filters; sendEvent() would lead back into this one without end.
        static_cast<QObject *>(m_field)->event(event);
        // Told even if the text is the same, as only the composing state may have changed: while
        // "shu" is being composed the text stays empty and the flag is true; committing "书" gives
        // that text and false.
        m_logic->setKeywordInput(m_field->text(), m_composing);
        // The field has had the event; letting it through would insert the committed text twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BookGlobalSearchContent::openRow(int row)
{
    const BookGlobalSearchLogic &l = *m_logic;
    if (row < 0 || row >= l.results().size()) return;
    if (l.isViewingResult() || l.isOpening() || l.isLoading() || l.isLoadingMore()) return;
    // A copy, because the results may be replaced while the task below waits.
    const BookSearchResult result = l.results().at(row);
    const std::shared_ptr<BookGlobalSearchLogic> logic = m_logic;
    const std::shared_ptr<bool> alive = m_alive;
    const std::function<void(BookSearchTarget)> chosen = m_chosen;
    // Captures nothing on purpose: parameters are kept in the coroutine's frame, while captures
    // live in the lambda object, which is gone once openRow() returns. `this` stays out for the
    // same reason.
    auto choose = [](std::shared_ptr<BookGlobalSearchLogic> logic, std::shared_ptr<bool> alive,
                     std::function<void(BookSearchTarget)> chosen, BookSearchResult result) -> QCoro::Task<> {
        QCoro::Task<std::optional<BookSearchTarget>> selecting = logic->select(result);
        const std::optional<BookSearchTarget> target = co_await std::move(selecting);
        // Checked after the wait, during which the dialog may have closed or the account changed.
        if (!target || !*alive || !logic->maySearch()) co_return;
        // Set before the callback, which closes the dialog; from here on rows and search buttons
        // no longer react.
        logic->setViewingResult();
        if (chosen) chosen(*target);
    };
    core::spawnDetached(choose(logic, alive, chosen, result), QStringLiteral("BookGlobalSearchDialog.open"));
}

// Derives the whole view from the logic's present state and keeps nothing between calls, so it may
// run at any time and any number of times.
void BookGlobalSearchContent::refresh()
{
    const BookGlobalSearchLogic &l = *m_logic;
    const bool may = l.maySearch();
    const bool busy = l.isLoading() || l.isLoadingMore();
    m_field->setReadOnly(!may || l.isViewingResult());
    m_searchAction->setEnabled(may && !l.isViewingResult() && !busy);
    m_refreshAction->setEnabled(may && !l.isViewingResult() && !busy);
    m_model->reload();

    QString message;
    bool retry = false;
    const bool hasResults = !l.results().isEmpty();
    // Account problems come first and hide even existing results. Loading, error and "nothing
    // found" take the message's place only without results; otherwise they are told in the footer.
    if (l.openedAsGuest()) {
        message = QString::fromUtf8(BookGlobalSearchLogic::kGuestText);
    } else if (!l.accountUnchanged()) {
        message = QString::fromUtf8(BookGlobalSearchLogic::kAccountChangedText);
    } else if (!hasResults) {
        if (l.isLoading()) {
            message = QStringLiteral("正在搜索…");
        } else if (l.errorText()) {
            message = *l.errorText();
            retry = true;
        } else if (l.hasSearched()) {
            message = QStringLiteral("没有找到相关结果");
        } else {
            message = QStringLiteral("输入关键词，搜索本机全部书籍\n未同步到本机的内容，请先返回书架同步");
        }
    }
    // An empty message is what selects the list, so a new state that should hide it must set a
    // text.
    const bool showList = message.isEmpty();
    m_list->setVisible(showList);
    m_footerRow->setVisible(showList);
    // The label's direct parent is the box to hide; wrapping the label in another widget would
    // break this.
    m_message->parentWidget()->setVisible(!showList);
    m_message->setText(message);
    m_messageAction->setVisible(retry);
    if (showList) {
        QString footer;
        QString action;
        // While busy `action` stays empty and the button is hidden, so no second page can be asked
        // for from here.
        if (busy) footer = QStringLiteral("正在搜索…");
        else if (l.errorText()) {
            footer = *l.errorText();
            action = QStringLiteral("重试");
        } else if (l.hasMore()) action = QStringLiteral("加载更多");
        else footer = QStringLiteral("共 ") + QString::number(l.results().size()) + QStringLiteral(" 条结果");
        m_footer->setText(footer);
        m_footer->setVisible(!footer.isEmpty());
        m_footerAction->setText(action);
        m_footerAction->setVisible(!action.isEmpty());
    }
}

// The content paints its own rounded background; the list and the field are styled transparent to
// let it through.
void BookGlobalSearchContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, ThemeUtil::containerColor());
}

QCoro::Task<std::optional<BookSearchTarget>> BookGlobalSearchDialog::show()
{
    // Shared between the dialog's callback and this coroutine; it stays empty when the dialog is
    // closed by the mask or the ✕.
    auto chosen = std::make_shared<std::optional<BookSearchTarget>>();
    const QString tag = QString::fromUtf8(kTag);
    DialogOptions options;
    options.tag = tag;
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = true;
    options.builder = [chosen, tag](const DialogHandle &handle) -> QWidget * {
        // The target is stored before close(), because the wait on closed() below ends with a read
        // of it.
        auto *content = new BookGlobalSearchContent(BookGlobalSearchLogic::create(), [chosen, handle](BookSearchTarget t) {
            *chosen = std::move(t);
            handle.close();
        });
        QWidget *host = DialogLayer::host();
        // Sized once when built, so a later change of the window does not resize it; without a
        // host 1200 x 800 is assumed.
        content->setFixedSize(BookGlobalSearchContent::sizeFor(host ? host->size() : QSize(1200, 800)));
        return content;
    };
    const DialogHandle handle = DialogLayer::show(std::move(options));
    QCoro::Task<> closing = handle.closed();
    co_await std::move(closing);
    co_return *chosen;
}

// `isActive` is called unchecked and must be set, while an empty route function is tolerated.
QCoro::Task<> BookSearchNavigation::open(BookSearchTarget target, std::function<bool()> isActive, Routes routes)
{
    BookSearchSession session(target.sessionNumber, target.userId);
    const auto current = [session, isActive] {
        return Account::instance().canOpenLocalContent() && isActive() && session.isCurrent();
    };
    try {
        if (current()) {
            // Before the load, so that the book is read with the pending edits stored. If flushing
            // throws, nothing is opened.
            QCoro::Task<> flushing = PendingSaveUtil::flushAll();
            co_await std::move(flushing);
        }
        if (current()) {
            QCoro::Task<std::optional<BookSearchLoadResult>> loading = BookSearchLoader::load(target, current);
            const std::optional<BookSearchLoadResult> loaded = co_await std::move(loading);
            // Asked before looking at the result, so that one missing because the session ended is
            // not reported as a vanished hit.
            if (current()) {
                if (!loaded) {
                    core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(BookGlobalSearchLogic::kResultGoneText)),
                                        QStringLiteral("BookSearchNavigation.open"));
                } else if (routes.editorOpen && routes.editorOpen()) {
                    core::spawnDetached(HUDUtil::showToast(QStringLiteral("请先返回书架后重新打开搜索")),
                                        QStringLiteral("BookSearchNavigation.open"));
                } else if (routes.currentRoute && routes.currentRoute() != QStringLiteral("/bookEditor")
                           && routes.pushEditor) {
                    const BookEditorArguments arguments{loaded->book, target, session};
                    QCoro::Task<> pushing = routes.pushEditor(arguments.toRoute());
                    // Waits for the pushed route's task, so the session is not disposed below
                    // until that has finished.
                    co_await std::move(pushing);
                }
            }
        }
    } catch (...) {
        const QString error = core::describeException(std::current_exception());
        // The toast is only for a user still in the same session, but the log line is written
        // regardless. It is started detached because C++ allows no co_await inside a catch block.
        if (current())
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存或打开结果失败，请重试")),
                                QStringLiteral("BookSearchNavigation.open"));
        LogUtil::e(QStringLiteral("书籍搜索结果导航失败：") + error, {}, false);
    }
    // Reached on success, on an early stop and after a caught error alike, as the steps above do
    // not return early.
    session.dispose();
}
