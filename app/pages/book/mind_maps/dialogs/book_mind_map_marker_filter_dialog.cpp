/*
 * Builds a modal card with one tickable row per filter id, plus a leading row that ticks or clears
 * them all. The constructor takes its ids, starting selection and node counts from the request,
 * and the rows then read the live set m_selected. A click changes that set through toggle or
 * toggleAll, and both end in notify, which redraws the rows and then hands the page a copy. Each
 * row carries its id and label as dynamic properties, which refreshRows reads back to work out
 * tick, count and spoken text.
 */
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_filter_dialog.h"

#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace mind_map_dialogs;

namespace {

constexpr int kFilterCardWidth = 380;
constexpr int kFilterMaxHeight = 600;
constexpr int kFilterSidePad = 16;

// Turns the engine's Latin-1 constant into a QString, so that it can be compared with the ids in
// m_allIds.
QString filterUnmarkedId()
{
    return QString::fromLatin1(MindMapNodeMarker::kUnmarkedFilterId);
}

// The tick box of a row: filled in the title colour when ticked, an outline in the
// placeholder colour when not.
class FilterCheckbox : public QWidget {
public:
    // Holds a question rather than a state: the callback is asked on each paint, so a repaint is
    // enough to show a changed selection.
    explicit FilterCheckbox(std::function<bool()> ticked) : m_ticked(std::move(ticked))
    {
        setFixedSize(15, 15);
        // Clicks fall through to the row beneath, which does the toggling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!m_ticked()) {
            SvgAssetWidget::paint(p, rect(), QStringLiteral("assets/svgs/checkbox_stroke.svg"), 15,
                                  ThemeUtil::placeholderColor());
            return;
        }
        // Tinting fills the whole drawing, tick included: the tick goes on again on top.
        SvgAssetWidget::paint(p, rect(), QStringLiteral("assets/svgs/checkbox_fill.svg"), 15, ThemeUtil::titleColor());
        SvgAssetWidget::paint(p, rect(), QStringLiteral("assets/svgs/checked_stroke.svg"), 10,
                              ThemeUtil::containerColor());
    }

private:
    std::function<bool()> m_ticked;
};

// The body scrolls when it is taller than the room left.
class FilterBodyScroll : public QScrollArea {
public:
    FilterBodyScroll()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }
    // Reports the full height of the body, where QScrollArea's own hint is capped by the font
    // size.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
};

} // namespace

DialogHandle BookMindMapMarkerFilterDialog::show() const
{
    // The builder captures this copy, so it does not depend on the object show() was called on,
    // which may be a temporary.
    const BookMindMapMarkerFilterDialog request = *this;
    const int windowHeight = PcScreenUtil::instance().windowSize().height();
    // Leaves 32 pixels of the window free: a height of 500 gives 468, and 900 gives 600. A height
    // of 0 or less counts as unknown and falls back to 600.
    const int maxHeight = windowHeight > 0 ? std::min(kFilterMaxHeight, windowHeight - 32) : kFilterMaxHeight;
    return DialogLayer::show({
        .builder = [request, maxHeight](const DialogHandle &) -> QWidget * {
            return new BookMindMapMarkerFilterDialogContent(request, maxHeight);
        },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

BookMindMapMarkerFilterDialogContent::BookMindMapMarkerFilterDialogContent(BookMindMapMarkerFilterDialog request,
                                                                           int maxCardHeight, QWidget *parent)
    : DialogCard(kFilterCardWidth, parent), m_request(std::move(request)), m_maxCardHeight(std::max(0, maxCardHeight))
{
    setObjectName(QStringLiteral("bookMindMapMarkerFilterDialog"));
    // Fixed for the dialog's life.
    m_allIds = MindMapNodeMarker::allFilterIds(m_request.config);
    // Ids that are not on offer are dropped, so m_selected starts as a subset of m_allIds. The
    // test for "all ticked" compares only the two sizes and relies on this.
    for (const QString &id : m_allIds)
        if (m_request.selection.contains(id)) m_selected.insert(id);
    // Without a root the counts keep their default-constructed state.
    if (m_request.root) m_counts = MindMapNodeMarker::counts(m_request.root);

    auto *column = new QVBoxLayout(this);
    // The card's own margins keep the children off its shadow.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback captures nothing and finds the open dialog by its tag when clicked.
    auto *header = new DialogHeader(QStringLiteral("筛选节点标记"), QStringLiteral("关闭节点标记筛选"), [] {
        DialogLayer::find(QString::fromLatin1(BookMindMapMarkerFilterDialog::kTag)).close();
    });
    header->closeButton()->setObjectName(QStringLiteral("filterDialogClose"));
    column->addWidget(header);

    auto *scroll = new FilterBodyScroll;
    scroll->setObjectName(QStringLiteral("filterDialogBody"));
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(kFilterSidePad, 12, kFilterSidePad, 16);
    body->setSpacing(0);
    auto *note = new ElidedText(QStringLiteral("选中的节点正常显示，其他节点会弱化；上下文分支仍会保留。"), dialogFont(11),
                                &ThemeUtil::mutedTextColor);
    note->setObjectName(QStringLiteral("filterNote"));
    note->setFixedHeight(28);
    body->addWidget(note);

    // Adds a row to the body and to m_rows, in display order. The ticked callback serves only the
    // painted box; refreshRows works out the same answer for the row's accessible state, so the
    // two conditions must stay in step.
    auto addRow = [this, body](const QString &filterId, const QString &label, std::optional<ColorGetter> color,
                               std::function<bool()> ticked, std::function<void()> action) {
        auto *row = new DialogRow({.height = 40, .radius = 5, .onTap = std::move(action), .announceAsChecked = true});
        row->setObjectName(QStringLiteral("filterRow"));
        row->setProperty("filterId", filterId);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(8);
        // The select-all row passes no colour and so gets no dot.
        if (color) layout->addWidget(new ColorDot(9, *color));
        auto *name = new ElidedText(label, dialogFont(12), &ThemeUtil::titleColor);
        // ElidedText expands by default. Preferred keeps the name at its text width, and the count
        // with stretch 1 takes the rest, so the number follows the name and the box sits at the
        // right edge.
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        name->setObjectName(QStringLiteral("filterLabel"));
        layout->addWidget(name);
        auto *count = new ElidedText(QString(), dialogFont(10.5), &ThemeUtil::mutedTextColor);
        count->setObjectName(QStringLiteral("filterCount"));
        layout->addWidget(count, 1);
        layout->addWidget(new FilterCheckbox(std::move(ticked)));
        row->setProperty("filterLabel", label);
        body->addWidget(row);
        m_rows.append(row);
    };

    // The missing id marks this as the select-all row; refreshRows recognises it by that.
    addRow(QString(), QStringLiteral("全选"), std::nullopt, [this] { return m_selected.size() == m_allIds.size(); },
           [this] { toggleAll(); });
    for (const QString &id : m_allIds) {
        // Handled before the lookup below, since this row brings its own label and colour.
        if (id == filterUnmarkedId()) {
            addRow(id, QStringLiteral("未标记"), ColorGetter(&ThemeUtil::placeholderColor),
                   [this, id] { return m_selected.contains(id); }, [this, id] { toggle(id); });
            continue;
        }
        const auto definition = MindMapNodeMarker::definition(id, m_request.config);
        if (!definition) continue;
        // The getter captures the colour by value, because the definition goes out of scope at the
        // end of the iteration.
        const QColor color = definition->color;
        addRow(id, definition->name, ColorGetter([color] { return color; }),
               [this, id] { return m_selected.contains(id); }, [this, id] { toggle(id); });
    }
    scroll->setWidget(m_body);
    // setWidget turns the background on: the card shows through instead.
    m_body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Fills in the first ticks and counts without calling onChanged, so opening the dialog reports
    // no change.
    refreshRows();
}

// The cap applies to the card alone and the shadow margin is added outside it. With a cap of 468
// and 700 of content, the height is 468 plus two margins and the body scrolls.
QSize BookMindMapMarkerFilterDialogContent::sizeHint() const
{
    const int m = shadowMargin();
    const int content = DialogHeader::kHeight + (m_body ? m_body->sizeHint().height() : 0);
    return {kFilterCardWidth + 2 * m, std::min(m_maxCardHeight, content) + 2 * m};
}

// Clears only when everything is ticked. With 2 of 3 ids ticked the first click selects all 3, and
// the next one clears them.
void BookMindMapMarkerFilterDialogContent::toggleAll()
{
    if (m_selected.size() == m_allIds.size()) m_selected.clear();
    else m_selected = QSet<QString>(m_allIds.begin(), m_allIds.end());
    notify();
}

// Takes one of the ids in m_allIds; an id from outside would upset the size comparison behind the
// select-all row.
void BookMindMapMarkerFilterDialogContent::toggle(const QString &filterId)
{
    if (m_selected.contains(filterId)) m_selected.remove(filterId);
    else m_selected.insert(filterId);
    notify();
}

// The rows are brought up to date first, so the page's callback runs when the dialog already shows
// the new selection.
void BookMindMapMarkerFilterDialogContent::notify()
{
    refreshRows();
    // A copy of its own for the page.
    const QSet<QString> copy = m_selected;
    if (m_request.onChanged) m_request.onChanged(copy);
}

// Recomputes every row on each change, as a single toggle can also flip the select-all row. That
// row shows the sum of the counts: 3, 2 and 5 give 10.
void BookMindMapMarkerFilterDialogContent::refreshRows()
{
    int total = 0;
    for (const int n : m_counts.counts) total += n;
    for (DialogRow *row : m_rows) {
        const QString id = row->property("filterId").toString();
        const bool all = id.isEmpty();
        const bool ticked = all ? m_selected.size() == m_allIds.size() : m_selected.contains(id);
        const int count = all ? total : m_counts.value(id);
        row->setSelected(ticked);
        row->setAccessibleLabel(row->property("filterLabel").toString() + QStringLiteral("，") + QString::number(count)
                                + QStringLiteral(" 个节点"));
        // By name: the kit's painted widgets have no meta-object of their own.
        if (auto *countText = dynamic_cast<ElidedText *>(row->findChild<QWidget *>(QStringLiteral("filterCount"))))
            countText->setText(QString::number(count));
        // Repaints the row together with the tick box on it, which then asks its callback again.
        row->update();
    }
}
