/*
 * Shows the memo search in a dialog and hands the picked target back to the caller of
 * MemoGlobalSearchDialog::show(). The content widget is a view over a shared
 * MemoGlobalSearchLogic: typing and clicks go to the logic, and its notifications come back to
 * rebuild(), which derives the widgets' state from the logic anew. The list's model and delegate
 * keep no results of their own and read the logic directly, with one closing row after the last
 * result. Searches and opening a result run as detached tasks that may finish after the dialog is
 * gone, so code that resumes later checks a QPointer first.
 */
#include "pages/memo/dialogs/memo_global_search_dialog.h"

#include "core/async.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kMemoSearchAccent(0x00, 0x99, 0xFF);
constexpr int kMemoSearchClosingRowHeight = 50;

// Sets just the fixed traits; the colours come from styleMemoSearchAction(), which rebuild()
// applies.
QPushButton *memoSearchActionButton(const QString &label)
{
    auto *button = new QPushButton(label);
    button->setFixedHeight(34);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ThemeUtil::uiFont(13));
    return button;
}

// The style sheet names a single colour that does not follow the enabled state, so state, cursor
// and colour have to be changed together here.
void styleMemoSearchAction(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 12px; background: transparent; }")
                              .arg((enabled ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor()).name()));
}

} // namespace

// ---- one result -----------------------------------------------------------------------

QList<MemoTextMatch> MemoSearchResultContent::highlight(const QString &text, const QString &keyword)
{
    return memoTextMatches(text, keyword);
}

QString MemoSearchResultContent::snippetText(const MemoSearchResult &result)
{
    return result.snippet.trimmed().isEmpty() ? QStringLiteral("无其他文本") : result.snippet;
}

QString MemoSearchResultContent::countText(const MemoSearchResult &result)
{
    return QString::number(result.matchCount) + QStringLiteral("处");
}

QString MemoSearchResultContent::timeText(const MemoSearchResult &result)
{
    // A time of 0 or less counts as unknown and gives an empty text; paint() then draws the match
    // count alone.
    return result.updatedAt > 0 ? TimeUtil::format(result.updatedAt, QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// Lays the text out by hand to combine coloured matches, a line limit and a custom line distance.
// Text that does not fit is shortened and laid out a second time before drawing.
void MemoSearchResultContent::paintHighlighted(QPainter &p, const QRectF &box, const QString &text,
                                               const QString &keyword, const QFont &font, const QColor &color,
                                               int maxLines, double lineHeight)
{
    const QFontMetricsF metrics(font);
    const double step = metrics.height() * lineHeight;
    // Fills `layout` with at most maxLines visible lines and returns whether the text was too long
    // for them.
    const auto layoutOf = [&](const QString &shown, QTextLayout &layout) {
        QList<QTextLayout::FormatRange> formats;
        // The matches are looked up in the text as shown, so after shortening the positions belong
        // to the shortened text and cannot point past its end.
        for (const MemoTextMatch &m : highlight(shown, keyword)) {
            QTextCharFormat accent;
            accent.setForeground(kMemoSearchAccent);
            formats.append(QTextLayout::FormatRange{int(m.start), int(m.end - m.start), accent});
        }
        layout.setText(shown);
        layout.setFont(font);
        QTextOption option;
        // A single-line text is not wrapped, so it yields one line however long it is. Overflow
        // then shows in the width alone, which is why the return statement measures the text for
        // maxLines 1.
        option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setFormats(formats);
        layout.beginLayout();
        int lines = 0;
        bool overflow = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // One line beyond the limit proves the overflow, but it stays in the layout: with
            // maxLines 2, lineCount() is 3. The std::min further down picks the last visible line
            // in spite of it.
            if (lines == maxLines) {
                overflow = true;
                break;
            }
            line.setLineWidth(box.width());
            // Lines are placed relative to the layout's origin; draw() adds the box's top left
            // corner. Line n starts at n * step, so a lineHeight of 1.4 spreads the lines beyond
            // the font's own height.
            line.setPosition(QPointF(0, lines * step));
            ++lines;
        }
        layout.endLayout();
        return overflow || (maxLines == 1 && metrics.horizontalAdvance(shown) > box.width());
    };
    // Each newline becomes one space, so the memo's paragraphs run on as one text within the few
    // lines available.
    QString shown = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout;
    if (layoutOf(shown, layout)) {
        // The last line is cut with "…" and the text laid out again.
        const QTextLine last = layout.lineAt(std::min(layout.lineCount(), maxLines) - 1);
        // Takes everything from the start of the last visible line to the end of the text and cuts
        // it to one line's width. Measuring with the plain font is right here because the
        // highlight changes the colour and not the width.
        const QString tail = metrics.elidedText(shown.mid(last.textStart()), Qt::ElideRight, box.width());
        // Earlier lines keep their text. For a single line textStart() is 0, so the whole text is
        // replaced by the shortened one.
        shown = shown.left(last.textStart()) + tail;
        QTextLayout again;
        layoutOf(shown, again);
        p.setPen(color);
        again.draw(&p, box.topLeft());
        return;
    }
    p.setPen(color);
    layout.draw(&p, box.topLeft());
}

void MemoSearchResultContent::paint(QPainter &p, const QRect &rect, const MemoSearchResult &result, const QString &keyword)
{
    const QRectF inner = QRectF(rect).adjusted(20, 10, -20, -10);
    const QFont titleFont = ThemeUtil::uiFont(13, QFont::DemiBold);
    // Only the author's own text is marked: a stand-in ("无标题", "无其他文本") never is,
    // whatever the keyword.
    const QString titleKeyword = result.titleMatched ? keyword : QString();
    paintHighlighted(p, QRectF(inner.left(), inner.top(), inner.width(), 20), result.title, titleKeyword, titleFont,
                     ThemeUtil::titleColor(), 1);
    const QFont snippetFont = ThemeUtil::uiFont(12);
    const double snippetTop = inner.top() + 20 + 6;
    const QString snippetKeyword = result.snippet.trimmed().isEmpty() ? QString() : keyword;
    paintHighlighted(p, QRectF(inner.left(), snippetTop, inner.width(), 36), snippetText(result), snippetKeyword,
                     snippetFont, ThemeUtil::subtitleColor(), 2, 1.4);
    const QFont metaFont = ThemeUtil::uiFont(11);
    p.setFont(metaFont);
    p.setPen(ThemeUtil::subtitleColor());
    const QFontMetricsF metrics(metaFont);
    const QString count = countText(result);
    const QString time = timeText(result);
    // Count and time are measured first, because they are shown in full and the group name has to
    // make do with what is left.
    const double right = metrics.horizontalAdvance(count) + (time.isEmpty() ? 0 : 12 + metrics.horizontalAdvance(time));
    const QRectF meta(inner.left(), snippetTop + 36 + 8, inner.width(), 16);
    // With 680 px inside the margins and 130 px for count and time, the group name gets 680 - 130
    // - 12 = 538 px and is elided beyond that. The lower bound of 0 keeps the width from going
    // negative in a narrow row.
    p.drawText(QRectF(meta.left(), meta.top(), std::max(0.0, meta.width() - right - 12), meta.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(result.groupName, Qt::ElideRight, std::max(0.0, meta.width() - right - 12)));
    p.drawText(QRectF(meta.right() - right, meta.top(), right, meta.height()), Qt::AlignLeft | Qt::AlignVCenter,
               time.isEmpty() ? count : count + QStringLiteral("    ") + time);
}

// ---- the list -------------------------------------------------------------------------

class MemoGlobalSearchContent::Model : public QAbstractListModel {
public:
    explicit Model(MemoGlobalSearchContent *content) : m_content(content) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid()) return 0;
        const int results = int(m_content->logic()->results().size());
        // The extra row is the closing one: 20 results give 21 rows, and row 20 is the closing
        // row. Without results there is no closing row either, as rebuild() shows the message pane
        // instead.
        return results == 0 ? 0 : results + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The delegate paints from the logic and not from these values; the titles are here for
        // accessibility and other generic readers of the model.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        const auto &results = m_content->logic()->results();
        if (index.row() < results.size()) return results[index.row()].title;
        return m_content->closingText();
    }
    // The rows live in the logic and have already changed when this runs, so single insertions or
    // removals cannot be announced; a full reset makes the view ask for everything again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    MemoGlobalSearchContent *m_content;
};

namespace {

class MemoSearchDelegate : public QStyledItemDelegate {
public:
    MemoSearchDelegate(MemoGlobalSearchContent *content, QListView *view)
        : QStyledItemDelegate(view), m_content(content), m_view(view)
    {
    }
    // The width follows the viewport, so a row fills the list exactly, and the height depends on
    // whether the row lies past the last result.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const bool closing = index.row() >= m_content->logic()->results().size();
        return {m_view->viewport()->width(), closing ? kMemoSearchClosingRowHeight : MemoSearchResultContent::kHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QPainter &p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const auto &results = m_content->logic()->results();
        const MemoGlobalSearchLogic *logic = m_content->logic();
        // While a search or an opening is running the hover background is left out, so the rows do
        // not look clickable.
        const bool enabled = !logic->isOpening() && !logic->isLoading() && !logic->isLoadingMore();
        if (index.row() < results.size()) {
            if (enabled && (option.state & QStyle::State_MouseOver)) p.fillRect(option.rect, ThemeUtil::pageBgColor());
            MemoSearchResultContent::paint(p, option.rect, results[index.row()], logic->keyword());
            p.fillRect(QRectF(option.rect.left() + 20, option.rect.bottom() + 0.5, option.rect.width() - 40, 0.5),
                       ThemeUtil::containerSeparatorColor());
        } else {
            const QString text = m_content->closingText();
            // Whether the closing row looks like an action is read from its wording. The two
            // literals must match what closingText() produces; a changed text there would lose the
            // larger font and the stronger colour here.
            const bool action = text == QStringLiteral("加载更多") || text.endsWith(QStringLiteral("重试"));
            p.setFont(ThemeUtil::uiFont(action ? 13 : 12));
            p.setPen(action ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
            p.drawText(option.rect, Qt::AlignCenter, text);
        }
        p.restore();
    }

private:
    MemoGlobalSearchContent *m_content;
    QListView *m_view;
};

} // namespace

// ---- the dialog -----------------------------------------------------------------------

MemoGlobalSearchContent::MemoGlobalSearchContent(std::shared_ptr<MemoGlobalSearchLogic> logic,
                                                 std::function<void(MemoSearchTarget)> onOpen,
                                                 std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_onOpen(std::move(onOpen)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("memoGlobalSearchDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    // The dialog takes 88 % of the window's width and 82 % of its height up to a limit. The width
    // stops growing at a window of about 819 px, the height at about 830 px. The size is taken
    // once, at construction.
    setFixedSize(std::min(int(window.width() * 0.88), 720), std::min(int(window.height() * 0.82), 680));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 8, 0);
    auto *title = new QLabel(QStringLiteral("全局搜索"));
    title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("memoSearchClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(34, 34);
    close->setFlat(true);
    close->setIcon(QIcon(SvgAssetWidget::render(QStringLiteral("assets/svgs/close.svg"), 12, ThemeUtil::titleColor(), 2)));
    close->setIconSize(QSize(12, 12));
    close->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(close);
    column->addWidget(header);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    rule->setPalette(rulePalette);
    column->addWidget(rule);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 12, 12, 4);
    searchRow->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("memoSearchField"));
    m_field->setPlaceholderText(QStringLiteral("搜索备忘录标题和正文"));
    m_field->setFixedHeight(34);
    m_field->setFont(ThemeUtil::uiFont(13));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 5px; padding: 0 12px; }")
                               .arg(ThemeUtil::pageBgColor().name(), ThemeUtil::titleColor().name()));
    // Text still being composed in an input method is not part of text(), so textChanged alone
    // does not tell that a composition is running; eventFilter() watches for it.
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    m_search = memoSearchActionButton(QStringLiteral("搜索"));
    m_search->setObjectName(QStringLiteral("memoSearchButton"));
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    auto *scopeRow = new QHBoxLayout;
    scopeRow->setContentsMargins(20, 0, 12, 4);
    auto *scope = new QLabel(QStringLiteral("全部备忘录 · 标题与正文"));
    scope->setFont(ThemeUtil::uiFont(12));
    QPalette scopePalette = scope->palette();
    scopePalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    scope->setPalette(scopePalette);
    scopeRow->addWidget(scope);
    scopeRow->addStretch(1);
    m_refresh = memoSearchActionButton(QStringLiteral("刷新"));
    m_refresh->setObjectName(QStringLiteral("memoSearchRefresh"));
    scopeRow->addWidget(m_refresh);
    column->addLayout(scopeRow);

    auto *areaHost = new QWidget;
    // Holds the message pane and the result list in the same place; rebuild() decides which of
    // them is visible.
    m_area = new QStackedLayout(areaHost);
    m_messagePane = new QWidget;
    auto *messageColumn = new QVBoxLayout(m_messagePane);
    messageColumn->setContentsMargins(20, 20, 20, 20);
    messageColumn->addStretch(1);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("memoSearchMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(ThemeUtil::uiFont(13));
    m_message->setPalette(scopePalette);
    messageColumn->addWidget(m_message);
    m_messageAction = memoSearchActionButton(QStringLiteral("重试"));
    m_messageAction->setObjectName(QStringLiteral("memoSearchMessageAction"));
    messageColumn->addWidget(m_messageAction, 0, Qt::AlignHCenter);
    messageColumn->addStretch(1);
    m_area->addWidget(m_messagePane);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("memoSearchResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_model = new Model(this);
    // setModel() does not take ownership, so the list is made the parent and the model goes away
    // with it.
    m_model->setParent(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MemoSearchDelegate(this, m_list));
    m_area->addWidget(m_list);
    column->addWidget(areaHost, 1);

    // Guards the callbacks handed to the logic and the event bus. The logic is shared with show()
    // and with a running open(), so it can outlive this widget.
    QPointer<MemoGlobalSearchContent> self(this);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose) m_onClose();
    });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_logic->setKeywordInput(text, m_composing);
    });
    // Return does not pass through the search button's enabled state, so it needs a check of its
    // own.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (canSearch()) core::spawnDetached(m_logic->search(), QStringLiteral("MemoGlobalSearch.submit"));
    });
    connect(m_search, &QPushButton::clicked, this,
            [this] { core::spawnDetached(m_logic->search(), QStringLiteral("MemoGlobalSearch.search")); });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        core::spawnDetached(m_logic->search({.preserveResults = true}), QStringLiteral("MemoGlobalSearch.refresh"));
    });
    // What the button does is set by rebuild() together with the message; an empty handler means
    // no action.
    connect(m_messageAction, &QPushButton::clicked, this, [this] {
        if (m_messageTap) m_messageTap();
    });
    // Indexes past the last result belong to the closing row, matching the model's row count.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() < m_logic->results().size()) {
            core::spawnDetached(open(index.row()), QStringLiteral("MemoGlobalSearch.open"));
        } else {
            activateClosingRow();
        }
    });
    m_logic->setScrollToTop([self] {
        if (self) self->m_list->scrollToTop();
    });
    m_subscription = m_logic->listen([self] {
        if (self) self->rebuild();
    });
    // Another account (or none): the box and its actions are disabled.
    m_accountEvents.push_back(eventBus.on<LoginSuccessEvent>([self](const auto &) {
        if (self) self->rebuild();
    }));
    m_accountEvents.push_back(eventBus.on<LogoutSuccessEvent>([self](const auto &) {
        if (self) self->rebuild();
    }));
    // Brings the new widgets in line with the logic's present state, which includes styling the
    // buttons and choosing the visible pane. It runs before setFocus() because it also sets
    // whether the field is enabled.
    rebuild();
    if (canSearch()) m_field->setFocus();
}

MemoGlobalSearchContent::~MemoGlobalSearchContent()
{
    // The subscription is dropped before dispose(). The QPointer is still set while this body
    // runs, so a notification sent during dispose() would otherwise reach rebuild() on a widget
    // being destroyed.
    m_subscription = {};
    m_logic->dispose();
}

bool MemoGlobalSearchContent::canSearch() const
{
    return m_logic->canSearch();
}

void MemoGlobalSearchContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, ThemeUtil::containerColor());
}

// Tracks whether an input method composition is open and passes a change on to the logic. The
// event is not consumed, so the field still handles it afterwards.
bool MemoGlobalSearchContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::InputMethod) {
        // A composition in progress is not searched; its end arrives as the commit.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        const bool composing = !input->preeditString().isEmpty();
        if (composing != m_composing) {
            // The filter runs before the field sees the event, so on a commit text() here is still
            // the old text. The flag must be cleared first: the commit then changes the field, and
            // textChanged delivers the new text with composing already false.
            m_composing = composing;
            m_logic->setKeywordInput(m_field->text(), m_composing);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The order of the checks is the priority. A lost account hides even existing results, a running
// search hides an earlier error, and hasSearched() separates "nothing found" from the initial
// hint. With results the text is empty, as the list is shown.
QString MemoGlobalSearchContent::messageText() const
{
    if (!canSearch()) return QStringLiteral("登录状态已变化，请返回后重新进入搜索");
    if (!m_logic->results().isEmpty()) return {};
    if (m_logic->isLoading()) return QStringLiteral("正在搜索…");
    if (m_logic->errorText()) return *m_logic->errorText();
    if (m_logic->hasSearched()) return QStringLiteral("没有找到相关备忘录");
    return QStringLiteral("输入关键词，搜索全部备忘录");
}

// Running comes before failed, and failed before more to load; the total appears when none of them
// applies. The delegate recognises actions by "加载更多" and by the ending "重试", so these words are
// tied to its paint().
QString MemoGlobalSearchContent::closingText() const
{
    if (m_logic->isLoading() || m_logic->isLoadingMore()) return QStringLiteral("正在搜索…");
    if (m_logic->errorText()) return *m_logic->errorText() + QStringLiteral("  重试");
    if (m_logic->hasMore()) return QStringLiteral("加载更多");
    return QStringLiteral("共 %1 条备忘录").arg(m_logic->results().size());
}

// Tests the conditions in the same order as closingText(), so a click does what the row says. When
// the row shows the total, a click does nothing.
void MemoGlobalSearchContent::activateClosingRow()
{
    if (m_logic->isLoading() || m_logic->isLoadingMore()) return;
    if (m_logic->errorText()) {
        core::spawnDetached(m_logic->search({.preserveResults = true}), QStringLiteral("MemoGlobalSearch.retry"));
    } else if (m_logic->hasMore()) {
        core::spawnDetached(m_logic->search({.more = true}), QStringLiteral("MemoGlobalSearch.more"));
    }
}

// The one place where the logic's state reaches the widgets. It runs from the constructor, on each
// notification of the logic and on login or logout, and sets its widgets afresh instead of
// tracking differences.
void MemoGlobalSearchContent::rebuild()
{
    const bool can = canSearch();
    m_field->setEnabled(can);
    const bool actions = can && !m_logic->isLoading();
    styleMemoSearchAction(m_search, actions);
    styleMemoSearchAction(m_refresh, actions);
    // When searching is not possible the message pane is chosen even if the logic still holds
    // results, so they disappear from view once the account state changes.
    const bool results = can && !m_logic->results().isEmpty();
    m_model->reset();
    if (results) {
        m_area->setCurrentWidget(m_list);
        m_list->viewport()->setCursor(m_logic->isOpening() || m_logic->isLoading() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        return;
    }
    m_message->setText(messageText());
    // Cleared first, so a retry handler from an earlier error does not stay attached to a later
    // message.
    m_messageTap = {};
    bool showAction = false;
    if (can && !m_logic->isLoading() && m_logic->errorText()) {
        showAction = true;
        // There are no rows to keep here, so this is a plain search, unlike the retry in the
        // closing row, which preserves the results.
        m_messageTap = [this] { core::spawnDetached(m_logic->search(), QStringLiteral("MemoGlobalSearch.retry")); };
    }
    m_messageAction->setVisible(showAction);
    styleMemoSearchAction(m_messageAction, showAction);
    m_area->setCurrentWidget(m_messagePane);
}

// Resolves the clicked result through the logic and passes the target on. Nothing is reported when
// the logic yields no target, when the dialog has gone or when searching is no longer possible.
QCoro::Task<> MemoGlobalSearchContent::open(int row)
{
    QPointer<MemoGlobalSearchContent> self(this);
    if (row < 0 || row >= m_logic->results().size()) co_return;
    // This local share keeps the logic alive across the co_await, even if the widget and its own
    // share are destroyed in the meantime.
    const std::shared_ptr<MemoGlobalSearchLogic> logic = m_logic;
    QCoro::Task<std::optional<MemoSearchTarget>> selecting = logic->select(logic->results()[row]);
    const std::optional<MemoSearchTarget> target = co_await selecting;
    // `self` has to be tested first: after the co_await the widget may be gone, and canSearch()
    // and m_onOpen are members of it.
    if (!self || !target || !canSearch()) co_return;
    if (m_onOpen) m_onOpen(*target);
}

// Opens the dialog and waits until it has closed. The result is empty when the user leaves by the
// close button or by clicking the mask.
QCoro::Task<std::optional<MemoSearchTarget>> MemoGlobalSearchDialog::show()
{
    // Shared between this coroutine and the callback inside the dialog, so both refer to the same
    // slot whichever of them ends first.
    auto chosen = std::make_shared<std::optional<MemoSearchTarget>>();
    const QString tag = QString::fromLatin1(kTag);
    const std::shared_ptr<MemoGlobalSearchLogic> logic = MemoGlobalSearchLogic::create();
    DialogHandle handle = DialogLayer::show(
        {.builder =
             [logic, chosen, tag](const DialogHandle &) {
                 return new MemoGlobalSearchContent(
                     logic,
                     [chosen, tag](MemoSearchTarget target) {
                         *chosen = std::move(target);
                         // The target is stored before the dismissal starts, because closing the
                         // dialog resumes show(), which reads the slot.
                         core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("MemoGlobalSearch.chosen"));
                     },
                     [tag] { core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("MemoGlobalSearch.close")); });
             },
         .maskColor = QColor(0, 0, 0, 64),
         .tag = tag,
         .clickMaskDismiss = true});
    QCoro::Task<> closing = handle.closed();
    co_await closing;
    co_return *chosen;
}
