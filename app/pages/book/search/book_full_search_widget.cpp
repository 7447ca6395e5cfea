/*
 * Shows the full-text search panel and passes typing, taps and row clicks on to
 * BookFullSearchLogic, which owns the keyword, the results and the spinning state. Changes come
 * back through one listener: the logic notifies, refresh() copies the keyword into the field,
 * resets the model, swaps list and empty label, and starts or stops the icon. The model stores no
 * rows; it and the delegate read the logic's results directly, so an index is checked against the
 * current list before use. Colours come from the editor's configuration when one is registered and
 * from ThemeUtil otherwise.
 */
#include "pages/book/search/book_full_search_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Opaque blue for the match; the field's focus border in applyColors spells out the same colour,
// so change both together.
constexpr QRgb kFullSearchBrand = 0xFF0099FF;

// Null when no configuration is registered; each caller then picks a ThemeUtil colour.
std::shared_ptr<EditorConfigLogic> fullSearchConfig()
{
    return Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
}

QColor fullSearchSecondaryText()
{
    const auto config = fullSearchConfig();
    return config ? config->chromeSecondaryTextColor() : ThemeUtil::mutedTextColor();
}

} // namespace

// The rows are the logic's results; the view asks it for each row it draws.
class BookFullSearchWidget::Model final : public QAbstractListModel {
public:
    explicit Model(std::shared_ptr<BookFullSearchLogic> logic, QObject *parent)
        : QAbstractListModel(parent), m_logic(std::move(logic))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: only the invisible root has children.
        return parent.isValid() ? 0 : int(m_logic->results().size());
    }
    // Supplies the title as text, for accessibility among others. The delegate does not go through
    // here; it reads the row itself.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_logic->results().size()) return {};
        const BookFullSearchRow &row = m_logic->results().at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.chapter.title.optional().value_or(QString());
        return {};
    }
    // There is nothing to swap between the two calls, since the logic has already replaced its
    // results. The reset only makes the view ask for the row count and the rows again, so it must
    // follow each change of the results.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    const BookFullSearchLogic &logic() const { return *m_logic; }

private:
    std::shared_ptr<BookFullSearchLogic> m_logic;
};

// Paints a row straight from the logic's results, using only the row number of the index. It holds
// a plain pointer to the model, which therefore has to live as long as the delegate paints.
class BookFullSearchWidget::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(const Model *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &results = m_model->logic().results();
        // The results can already be shorter than the view believes, until reload() has run.
        if (index.row() >= results.size()) return;
        const BookFullSearchRow &row = results.at(index.row());
        const auto config = fullSearchConfig();
        const QRect r = option.rect;
        p->save();
        const auto &selected = m_model->logic().selectedChapterId();
        // The first test matters: two empty optionals compare equal, so without it a chapter
        // lacking an id would look selected whenever nothing is. The selected colour wins over the
        // hover colour.
        if (selected && row.chapter.id.optional() == selected)
            p->fillRect(r, config ? config->chromeSelectedColor() : ThemeUtil::pageBgColor());
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, config ? config->chromeHoverColor() : ThemeUtil::pageBgColor());

        const QRect inner = r.adjusted(kSideMargin, 9, -kSideMargin, -9);
        const QFont titleFont = ThemeUtil::uiFont(12, QFont::Medium);
        p->setFont(titleFont);
        p->setPen(ThemeUtil::titleColor());
        const QFontMetrics tm(titleFont);
        const QString title = row.chapter.title.optional().value_or(QString());
        p->drawText(QRect(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(title, Qt::ElideRight, inner.width()));

        const QFont small = ThemeUtil::uiFont(10);
        const QFontMetrics sm(small);
        p->setFont(small);
        const QString count = QString::number(row.matchCount) + QStringLiteral("处");
        const int countWidth = sm.horizontalAdvance(count);
        const QRect line(inner.left(), inner.bottom() - 15, inner.width(), 16);
        p->setPen(ThemeUtil::titleColor());
        p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, count);

        // The excerpt: before, match (blue), after, cut with an ellipsis at the room left.
        const int room = std::max(0, line.width() - countWidth - kSideMargin);
        const QString ellipsis = QStringLiteral("…");
        int x = line.left();
        const int limit = line.left() + room;
        const QColor secondary = fullSearchSecondaryText();
        const ShownExcerpt shown = shownExcerpt(row.before, row.match, row.after, sm, room);
        const std::pair<QString, QColor> parts[] = {
            {shown.before, secondary}, {shown.match, QColor::fromRgba(kFullSearchBrand)}, {shown.after, secondary}};
        // Draws the parts one after another until one no longer fits. With 235 px of room and
        // widths 60, 40 and 200, the first two end at 100; the third would reach 300, so it is
        // elided to the remaining 135 px.
        for (const auto &[flat, color] : parts) {
            if (flat.isEmpty()) continue;
            const int width = sm.horizontalAdvance(flat);
            p->setPen(color);
            if (x + width <= limit) {
                p->drawText(QRect(x, line.top(), width + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, flat);
                x += width;
                continue;
            }
            const QString cut = sm.elidedText(flat, Qt::ElideRight, std::max(0, limit - x));
            p->drawText(QRect(x, line.top(), limit - x + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        cut.isEmpty() ? ellipsis : cut);
            // The cut part has used up the room, so later parts are dropped.
            break;
        }
        p->restore();
    }

private:
    const Model *m_model;
};

// Trims only the text before the match; the other two parts come back at full length, and paint()
// cuts whatever still overflows on the right.
BookFullSearchWidget::ShownExcerpt BookFullSearchWidget::shownExcerpt(const QString &before, const QString &match,
                                                                    const QString &after, const QFontMetrics &metrics,
                                                                    int room)
{
    // Takes its text by value because QString::replace edits in place, and the caller's strings
    // must stay as they are.
    const auto flat = [](QString text) { return text.replace(QLatin1Char('\t'), QLatin1Char(' ')); };
    ShownExcerpt shown{flat(before), flat(match), flat(after)};
    // Room for the hit and a little of what follows it; the text before gives way from its start.
    const int matchWidth = metrics.horizontalAdvance(shown.match);
    // The text after the match reserves its own width, but at most a quarter of the room.
    const int afterWidth = std::min(metrics.horizontalAdvance(shown.after), room / 4);
    const int keep = room - matchWidth - afterWidth;
    // With 200 px of room, a match of 40 and a long text after it, 50 are reserved and 110 are
    // left, so a 160 px text before it is elided on the left to 110. With a match of 180 the rest
    // is -30, and the text before it is dropped altogether.
    if (metrics.horizontalAdvance(shown.before) > keep)
        shown.before = keep > 0 ? metrics.elidedText(shown.before, Qt::ElideLeft, keep) : QString();
    return shown;
}

// A tinted SVG drawn rotated by an angle, tapped as a button.
class BookFullSearchWidget::Icon final : public QWidget {
public:
    Icon(QString asset, int iconSize, QSize box, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_asset(std::move(asset)), m_iconSize(iconSize), m_onTap(std::move(onTap))
    {
        setFixedSize(box);
        setCursor(Qt::PointingHandCursor);
    }
    // Expects radians; paintEvent converts to the degrees QPainter::rotate wants.
    void setAngle(double angle)
    {
        m_angle = angle;
        update();
    }
    double angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the widget's centre first, so the icon turns on the spot. The box is
        // laid around that origin: a 12 px icon spans -6 to 6.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_angle * 180.0 / M_PI);
        const QRectF box(-m_iconSize / 2.0, -m_iconSize / 2.0, m_iconSize, m_iconSize);
        SvgAssetWidget::paint(p, box, m_asset, m_iconSize, fullSearchSecondaryText());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only inside the icon, so a press can be called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    QString m_asset;
    int m_iconSize;
    double m_angle = 0;
    std::function<void()> m_onTap;
};

BookFullSearchWidget::BookFullSearchWidget(std::shared_ptr<BookFullSearchLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookFullSearchWidget"));
    // The callbacks below hold the logic weakly and do nothing once it is gone.
    const std::weak_ptr<BookFullSearchLogic> weak = m_logic;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kSideMargin, 0, 5, 0);
    m_title = new QLabel(QStringLiteral("全文搜索"), header);
    m_title->setFont(ThemeUtil::uiFont(15, QFont::Medium));
    headerRow->addWidget(m_title, 1);
    m_close = new Icon(QStringLiteral("assets/svgs/close.svg"), 12, QSize(35, 35), [weak] {
        if (const auto l = weak.lock()) l->closePanel();
    }, header);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    headerRow->addWidget(m_close);
    column->addWidget(header);

    auto *fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("BookFullSearchField"));
    m_field->setPlaceholderText(QStringLiteral("要查找的内容"));
    m_field->setFixedHeight(kFieldHeight);
    m_field->setFont(ThemeUtil::uiFont(13));
    // Restores the keyword the logic still holds when the panel is built again. The signal is
    // connected further down, so this does not count as typing.
    m_field->setText(m_logic->keyword());
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    connect(m_field, &QLineEdit::textChanged, this, [weak](const QString &text) {
        if (const auto l = weak.lock()) l->setKeyword(text);
    });

    auto *labelRow = new QHBoxLayout();
    labelRow->setContentsMargins(kSideMargin, 12, kSideMargin, 6);
    labelRow->setSpacing(5);
    m_resultsLabel = new QLabel(QStringLiteral("搜索结果"), this);
    m_resultsLabel->setFont(ThemeUtil::uiFont(12));
    labelRow->addWidget(m_resultsLabel);
    // Goes to startLoadData, not setKeyword, because the latter ignores unchanged text and a
    // refresh would do nothing.
    m_refresh = new Icon(QStringLiteral("assets/svgs/arrow_circle_double.svg"), 12, QSize(20, 20), [weak] {
        if (const auto l = weak.lock()) l->startLoadData();
    }, this);
    m_refresh->setAccessibleName(QStringLiteral("刷新"));
    labelRow->addWidget(m_refresh);
    labelRow->addStretch(1);
    column->addLayout(labelRow);

    m_model = new Model(m_logic, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("BookFullSearchList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Holds because sizeHint gives each row the same height; it lets the view skip measuring every
    // row.
    m_list->setUniformItemSizes(true);
    // The highlight follows the logic's selectedChapterId, which is set after the chapter has
    // opened. The view's own selection would be a second, competing state; clicked is still
    // emitted without it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [weak](const QModelIndex &index) {
        const auto l = weak.lock();
        if (!l || index.row() >= l->results().size()) return;
        core::spawnDetached(l->onClickResultItem(l->results().at(index.row()).chapter),
                            QStringLiteral("BookFullSearchWidget.open"));
    });
    // The list and the empty label have the same stretch and are never visible together, so
    // whichever is shown fills the rest of the column.
    column->addWidget(m_list, 1);

    m_empty = new QLabel(QStringLiteral("没有找到结果~"), this);
    m_empty->setFont(ThemeUtil::uiFont(12));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, 100, 0, 0);
    column->addWidget(m_empty, 1);

    // One loop of 500 ms turns the icon a full circle forward in the first half and back again in
    // the second: the angle is π at 125 ms, 2π at 250 ms and π again at 375 ms. A loop count of -1
    // repeats it until refresh() stops it.
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setKeyValueAt(0.5, 2 * M_PI);
    m_spin->setEndValue(0.0);
    m_spin->setDuration(500);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, m_refresh, [this](const QVariant &v) { m_refresh->setAngle(v.toDouble()); });

    // This callback captures a plain this, so the destructor has to take it back.
    m_logic->setFocusField([this] { m_field->setFocus(Qt::OtherFocusReason); });
    m_subscriptions.push_back(m_logic->listen([this] { refresh(); }));
    if (auto config = fullSearchConfig()) connect(config.get(), &EditorConfigLogic::changed, this, [this] { applyColors(); });
    applyColors();
    // Brings a newly built panel in line with the logic, which may already hold results or be in
    // the middle of a search.
    refresh();
}

// The logic can outlive the widget, and a focus request may still be waiting for the next frame;
// clearing the callback keeps it from reaching a destroyed field.
BookFullSearchWidget::~BookFullSearchWidget()
{
    if (m_logic) m_logic->setFocusField({});
}

// Defined here because Icon is only declared in the header, and the conversion to QWidget needs
// the complete class.
QWidget *BookFullSearchWidget::refreshIcon() const
{
    return m_refresh;
}

QWidget *BookFullSearchWidget::closeButton() const
{
    return m_close;
}

bool BookFullSearchWidget::isSpinnerRunning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

void BookFullSearchWidget::refresh()
{
    // Differs when the keyword was changed from outside the field, as by a reset. While the user
    // types, both are equal and the field is left alone, since setText would move the cursor to
    // the end. The blocker keeps the change from being reported back as typing.
    if (m_field->text() != m_logic->keyword()) {
        const QSignalBlocker block(m_field);
        m_field->setText(m_logic->keyword());
    }
    m_model->reload();
    const bool empty = m_logic->results().isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    // Only a change of state acts here, so a notification in the middle of a spin, such as
    // arriving results, does not disturb the turn.
    if (m_logic->isSpinning() && m_spin->state() != QAbstractAnimation::Running) m_spin->start();
    if (!m_logic->isSpinning() && m_spin->state() == QAbstractAnimation::Running) {
        m_spin->stop();
        // Stopping leaves the icon at whatever angle it had reached, so it is set upright again.
        m_refresh->setAngle(0);
    }
}

// Runs once at construction and again whenever the configuration reports a change. The title and
// text colours are set anew each time, as palettes and the style sheet keep the old values.
void BookFullSearchWidget::applyColors()
{
    const auto config = fullSearchConfig();
    const QColor secondary = fullSearchSecondaryText();
    auto tint = [](QWidget *w, QColor color) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, color);
        pal.setColor(QPalette::Text, color);
        w->setPalette(pal);
    };
    tint(m_title, ThemeUtil::titleColor());
    tint(m_resultsLabel, secondary);
    tint(m_empty, secondary);
    // HexArgb carries the alpha channel into the style sheet, so a translucent outline stays
    // translucent.
    const QColor outline = config ? config->chromeControlOutlineColor() : ThemeUtil::containerSeparatorColor();
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: 0.5px solid %1; border-radius: 4px;"
                                          " padding: 0 8px; color: %2; }"
                                          "QLineEdit:focus { border: 1px solid #0099FF; }")
                               .arg(outline.name(QColor::HexArgb), ThemeUtil::titleColor().name(QColor::HexArgb)));
    update();
}

// Fills the whole panel; the list and the field have transparent backgrounds, so this colour shows
// through them.
void BookFullSearchWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto config = fullSearchConfig();
    p.fillRect(rect(), config ? config->chromeSurfaceColor() : ThemeUtil::containerColor());
}
