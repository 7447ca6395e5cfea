/*
 * Shows a font manager as a dialog card: a searchable, filterable list of fonts whose rows offer
 * use, rename and delete, plus an import button. The panel hands the search text and filter to a
 * search index, which returns positions in ThemeUtil's font list; the model keeps those positions
 * beside a copy of the list, and a delegate paints the rows and turns clicks into panel calls.
 * Actions and font loading run as detached coroutines that may outlive the panel, so their
 * callbacks check a weak pointer first. When the font list changes, refresh() must rebuild the
 * index before filtering, since its positions only fit the list it was built from.
 */
#include "pages/book/settings/font_manage_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// An absent family becomes an empty string, which the delegate shows as the system default font.
QString familyTextOf(const DynamicFontEntity &font)
{
    return font.fontFamily.optional().value_or(QString());
}

QString nameTextOf(const DynamicFontEntity &font)
{
    return font.fontName.optional().value_or(QString());
}

// A small text button of the manager: filled (emphasised, or primary), outlined, or a
// red danger action.
class FontManageButton final : public QAbstractButton {
public:
    enum class Look { filled, outlined, danger };
    FontManageButton(const QString &text, Look look, QWidget *parent = nullptr) : QAbstractButton(parent), m_look(look)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Focus comes from the Tab key only, so a click on a button leaves the keyboard focus
        // where it was, for instance in the search field.
        setFocusPolicy(Qt::TabFocus);
    }
    void setLook(Look look)
    {
        // The look is a plain member that Qt does not watch, so without update() the old look
        // would stay until some other repaint.
        m_look = look;
        update();
    }
    QSize sizeHint() const override
    {
        // 12 of padding on each side of the text, measured in the font paintEvent uses. The panel
        // overrides the height of 30 with setFixedHeight(32).
        return {QFontMetrics(ThemeUtil::uiFont(13)).horizontalAdvance(text()) + 24, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 wide outline on whole pixels: in a button 60 wide the
        // box runs from 0.5 to 59.5, so the stroke covers pixels 0 to 59 without blurring.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = UiStyle::accentColor();
        QColor text = ThemeUtil::titleColor();
        if (m_look == Look::filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            text = Qt::white;
        } else {
            p.setPen(QPen(m_look == Look::danger ? UiStyle::redAccentColor() : ThemeUtil::containerSeparatorColor(), 1));
            p.setBrush(Qt::NoBrush);
            if (m_look == Look::danger) text = UiStyle::redAccentColor();
        }
        p.drawRoundedRect(box, 5, 5);
        // Drawn after the button's own shape so that it lies on top of it, and with the inset
        // undone so that it follows the widget's outer edge.
        if (hasFocus()) {
            p.setPen(QPen(accent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
        }
        p.setFont(ThemeUtil::uiFont(13));
        p.setPen(text);
        // `this->` is required here because the local colour `text` hides the button's text().
        p.drawText(rect(), Qt::AlignCenter, this->text());
    }

private:
    Look m_look;
};

// Row button metrics, used for painting and for hit testing alike; y positions and widths are
// derived from them in Delegate::buttonRect.
constexpr int kFontRowPadding = 16;
constexpr int kFontRowButtonHeight = 26;
constexpr int kFontRowButtonGap = 8;

// Measures in the size 12 font that the delegate draws the button labels with; the two must change
// together, or labels would no longer fit their rectangles.
int fontRowButtonWidth(const QString &text)
{
    return QFontMetrics(ThemeUtil::uiFont(12)).horizontalAdvance(text) + 20;
}

} // namespace

// ---- the list -------------------------------------------------------------------------

class FontManagePanel::Model final : public QAbstractListModel {
public:
    // A valid parent has no children, as Qt expects of a flat list model.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size()) return {};
        // The delegate reads fonts through font() instead of this role; the name is supplied here
        // for assistive technology and other generic users of the model.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return nameTextOf(font(index.row()));
        return {};
    }
    // Maps a visible row to its font: with rows {0, 3}, row 1 is fonts[3]. There is no bounds
    // check, so callers test the row first. The reference is good only until the next reset(), so
    // code that waits for the user must copy the font.
    const DynamicFontEntity &font(int row) const { return fonts[rows[row]]; }
    // Replaces the three fields together between the begin and end calls. Were `rows` and `fonts`
    // exchanged separately, font() could index a list that the positions do not belong to.
    void reset(QList<DynamicFontEntity> all, QList<int> visible, QString stored)
    {
        beginResetModel();
        fonts = std::move(all);
        rows = std::move(visible);
        storedFamily = std::move(stored);
        endResetModel();
    }
    // Asks the view to repaint the rows of one family, once its font file has loaded. Several rows
    // may share the family, so the loop does not stop at the first; a font that is filtered out
    // emits nothing.
    void touch(const QString &family)
    {
        for (int i = 0; i < int(rows.size()); ++i)
            if (familyTextOf(font(i)) == family) emit dataChanged(index(i), index(i));
    }

    // The whole list, not just the visible fonts, because isCurrent() judges a font against all of
    // them.
    QList<DynamicFontEntity> fonts;
    QList<int> rows;
    // The chosen family as it was at the last applyFilter(); a later change of the setting shows
    // only after another one.
    QString storedFamily;
};

// Paints each row by hand and handles its clicks. The buttons are just rectangles from
// buttonRect(), which paint(), editorEvent() and the panel's buttonRect() all use, so what is
// drawn and what reacts cannot drift apart.
class FontManagePanel::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(FontManagePanel *panel) : QStyledItemDelegate(panel), m_panel(panel) {}

    // The same size for every index, which the list's setUniformItemSizes(true) relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {400, kRowHeight}; }

    // The buttons at the right of a row, from the left: 使用/使用中, 重命名, 删除.
    static QRect buttonRect(const QRect &row, bool imported, RowButton button)
    {
        const int y = row.top() + (row.height() - kFontRowButtonHeight) / 2;
        // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 that is 500
        // wide, right() is 499 and the start is 484; a button 50 wide then covers 434 to 483 and
        // leaves 16 free.
        int right = row.right() - kFontRowPadding + 1;
        // Cuts the next button off the right end and moves `right` past the gap, so the calls
        // below must run from the rightmost button to the leftmost.
        auto take = [&](const QString &text) {
            const int w = fontRowButtonWidth(text);
            right -= w;
            const QRect r(right, y, w, kFontRowButtonHeight);
            right -= kFontRowButtonGap;
            return r;
        };
        // These stay null for a font that was not imported, and a null rectangle contains no
        // point.
        QRect removeRect, renameRect;
        if (imported) {
            removeRect = take(QStringLiteral("删除"));
            renameRect = take(QStringLiteral("重命名"));
        }
        // Measured with the longer of the two labels, so the button keeps its size and place when
        // the font becomes the current one.
        const QRect useRect = take(QStringLiteral("使用中"));
        switch (button) {
        case RowButton::use: return useRect;
        case RowButton::rename: return renameRect;
        case RowButton::remove: return removeRect;
        }
        return {};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast holds only while the view is attached directly to Model; a proxy model in
        // between would break it.
        const auto &model = *static_cast<const Model *>(index.model());
        const DynamicFontEntity &font = model.font(index.row());
        const QRect row = option.rect;
        const bool current = FontManageLogic::isCurrent(font, model.storedFamily, model.fonts);
        const bool imported = ThemeUtil::isImportedFont(font);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(row, ThemeUtil::pageBgColor());
        // The separator belongs to the top of a row, so the first row has none against the list's
        // border.
        if (index.row() > 0)
            p->fillRect(QRect(row.left() + kFontRowPadding, row.top(), row.width() - 2 * kFontRowPadding, 1),
                        ThemeUtil::containerSeparatorColor());

        const int textRight = buttonRect(row, imported, RowButton::use).left() -
                              (imported ? fontRowButtonWidth(QStringLiteral("重命名")) +
                                              fontRowButtonWidth(QStringLiteral("删除")) + 2 * kFontRowButtonGap
                                        : 0) -
                              12;
        const int left = row.left() + kFontRowPadding;
        // First line: the name in its own font, the source badge and "当前".
        const QString family = familyTextOf(font);
        QFont nameFont = ThemeUtil::uiFont(14, QFont::Medium);
        if (!family.isEmpty()) {
            // Runs on each paint, but starts at most one load per family. Until the file is loaded
            // the UI font listed next as a fallback draws the name; the repaint after loading then
            // shows the real one.
            if (imported) m_panel->paintFontLazily(font);
            nameFont.setFamilies({ThemeUtil::resolveFontFamily(family), ThemeUtil::uiFontFamily()});
        }
        const QString source = ThemeUtil::fontSourceName(font);
        const QFont badgeFont = ThemeUtil::uiFont(11);
        const QFontMetrics badgeMetrics(badgeFont);
        const int badgeWidth = badgeMetrics.horizontalAdvance(source) + 12;
        const int currentWidth = current ? badgeMetrics.horizontalAdvance(QStringLiteral("当前")) + 12 : 0;
        // What the badges leave for the name, though never below 20. With textRight 300, left 16,
        // a source badge of 40 and a current badge of 36, that is 300 - 16 - 40 - 36 - 12 = 196.
        const int nameMax = std::max(20, textRight - left - badgeWidth - currentWidth - 12);
        p->setFont(nameFont);
        p->setPen(ThemeUtil::titleColor());
        const QFontMetrics nameMetrics(nameFont);
        const QString name = nameMetrics.elidedText(nameTextOf(font), Qt::ElideRight, nameMax);
        const QRect nameRect(left, row.top() + 9, nameMetrics.horizontalAdvance(name) + 2, 22);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        // Draws a badge and returns where the next one starts: text 24 wide at x 100 gives a box
        // from 100 to 134, and the next badge begins at 140. It changes the painter's font, so the
        // second line sets its own again.
        auto badge = [&](int x, const QString &text, bool emphasised) {
            const QRectF box(x, row.top() + 12, badgeMetrics.horizontalAdvance(text) + 10, 16);
            p->setPen(emphasised ? Qt::NoPen : QPen(ThemeUtil::containerSeparatorColor(), 1));
            p->setBrush(emphasised ? UiStyle::accentColor() : Qt::transparent);
            p->drawRoundedRect(box, 3, 3);
            p->setFont(badgeFont);
            p->setPen(emphasised ? QColor(Qt::white) : ThemeUtil::mutedTextColor());
            p->drawText(box, Qt::AlignCenter, text);
            return int(box.right()) + 6;
        };
        int x = badge(nameRect.right() + 8, source, imported);
        if (current) badge(x, QStringLiteral("当前"), true);
        // Second line: the family.
        p->setFont(ThemeUtil::uiFont(11));
        p->setPen(ThemeUtil::mutedTextColor());
        const QString familyLine = family.isEmpty() ? QStringLiteral("使用系统默认字体") : family;
        // The width is held at zero or more, since a narrow row could otherwise make it negative.
        p->drawText(QRect(left, row.top() + 33, std::max(0, textRight - left), 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(familyLine, Qt::ElideRight, std::max(0, textRight - left)));
        // Buttons.
        auto button = [&](const QRect &r, const QString &text, int look, bool enabled) {
            // `look` is 0 for a neutral outline, 1 for an accent fill without an outline, and 2
            // for a red outline with red text. A disabled button takes a grey fill and muted text
            // whatever its look.
            p->setPen(look == 2 ? QPen(UiStyle::redAccentColor(), 1)
                                : look == 1 ? Qt::NoPen : QPen(ThemeUtil::containerSeparatorColor(), 1));
            QColor fill = look == 1 ? UiStyle::accentColor() : QColor(Qt::transparent);
            if (!enabled) fill = ThemeUtil::containerSeparatorColor();
            p->setBrush(fill);
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p->setFont(ThemeUtil::uiFont(12));
            p->setPen(!enabled ? ThemeUtil::mutedTextColor()
                               : look == 1 ? QColor(Qt::white)
                                           : look == 2 ? UiStyle::redAccentColor() : ThemeUtil::titleColor());
            p->drawText(r, Qt::AlignCenter, text);
        };
        button(buttonRect(row, imported, RowButton::use), current ? QStringLiteral("使用中") : QStringLiteral("使用"), 1,
               !current);
        if (imported) {
            button(buttonRect(row, imported, RowButton::rename), QStringLiteral("重命名"), 0, true);
            button(buttonRect(row, imported, RowButton::remove), QStringLiteral("删除"), 2, true);
        }
        p->restore();
    }

    // Acts on a left release inside the row and returns false for everything else, which leaves
    // those events to the view. Any spot outside the rename and delete buttons counts as "use", so
    // a click on the name selects the font too; useFont() ignores the row already in use.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
        const int row = index.row();
        const QPoint at = mouse->position().toPoint();
        const bool imported = ThemeUtil::isImportedFont(m_panel->m_model->font(row));
        QPointer<FontManagePanel> panel(m_panel);
        if (imported && buttonRect(option.rect, true, RowButton::rename).contains(at)) m_panel->renameFont(row);
        else if (imported && buttonRect(option.rect, true, RowButton::remove).contains(at)) m_panel->deleteFont(row);
        else m_panel->useFont(row);
        return true;
    }

private:
    FontManagePanel *m_panel;
};

// ---- the panel ------------------------------------------------------------------------

FontManagePanel::FontManagePanel(std::function<void()> onChanged, QWidget *parent)
    : DialogCard(FontManageDialog::kWidth, parent), m_onChanged(std::move(onChanged)),
      m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("FontManagePanel"));
    const int shadow = shadowMargin();
    // The shadow is painted inside the widget, so it is added on both sides here and again in the
    // margins below. With a shadow of 20 the widget is 40 wider than the card and the content
    // starts 44 from the left.
    setFixedSize(FontManageDialog::kWidth + 2 * shadow, FontManageDialog::kHeight + 2 * shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadow + 24, shadow + 18, shadow + 24, shadow + 18);
    column->setSpacing(12);

    // Title bar.
    auto *titleRow = new QHBoxLayout();
    auto *titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("字体管理"), this);
    title->setFont(ThemeUtil::uiFont(17, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("FontManageSummary"));
    m_summary->setFont(ThemeUtil::uiFont(12));
    QPalette mutedPalette = m_summary->palette();
    mutedPalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_summary->setPalette(mutedPalette);
    titles->addWidget(title);
    titles->addWidget(m_summary);
    titleRow->addLayout(titles, 1);
    // Closes by tag, so the callback needs no pointer to the panel. The tag must stay the one
    // FontManageDialog::show() registers.
    auto *close = new DialogCloseButton(28, [] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(FontManageDialog::kTag)), QStringLiteral("FontManageDialog.close")); });
    close->setParent(this);
    close->setCursor(Qt::PointingHandCursor);
    m_close = close;
    titleRow->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // Toolbar: search and filters.
    auto *toolbar = new QHBoxLayout();
    toolbar->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("FontManageSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索字体名称或字体族"));
    m_search->setClearButtonEnabled(true);
    m_search->setFont(ThemeUtil::uiFont(13));
    m_search->setFixedHeight(32);
    m_search->addAction(QIcon(SvgAssetWidget::render(QStringLiteral("assets/svgs/article_search.svg"), 14,
                                                     ThemeUtil::mutedTextColor())),
                        QLineEdit::LeadingPosition);
    // applyFilter() needs the model and the stack, which are created further down, so the search
    // text must not be changed before then.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    toolbar->addWidget(m_search, 1);
    // The position of a name is also its filter number: it goes to setFilter() and indexes
    // m_filters. setFilter() casts the entries back to FontManageButton, so nothing else may be
    // put in that list.
    for (int i = 0; i < int(FontManageLogic::filterNames().size()); ++i) {
        auto *button = new FontManageButton(FontManageLogic::filterNames()[i], FontManageButton::Look::outlined, this);
        button->setFixedHeight(32);
        connect(button, &QAbstractButton::clicked, this, [this, i] { setFilter(i); });
        m_filters << button;
        toolbar->addWidget(button);
    }
    column->addLayout(toolbar);

    // The list, or its empty text.
    m_stack = new QStackedWidget(this);
    m_model = new Model();
    // Neither setModel() nor setItemDelegate() takes ownership, so the model is given the panel as
    // its parent here, and the delegate gets it in its constructor.
    m_model->setParent(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("FontManageList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new Delegate(this));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // Rows act on a click and the current font is marked by its badge, so the view's own selection
    // would only add a misleading highlight.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // HexArgb keeps the separator colour's alpha in the style sheet; the default name() would drop
    // it.
    m_list->setStyleSheet(QStringLiteral("QListView { border: 1px solid %1; border-radius: 6px; background: transparent; }")
                              .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_empty = new QLabel(QStringLiteral("没有匹配的字体"), m_stack);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ThemeUtil::uiFont(13));
    m_empty->setPalette(mutedPalette);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    // Bottom bar.
    auto *bottom = new QHBoxLayout();
    auto *hint = new QLabel(QStringLiteral("支持 ttf/otf 字体文件；导入字体只保存在当前设备。"), this);
    hint->setFont(ThemeUtil::uiFont(12));
    hint->setPalette(mutedPalette);
    bottom->addWidget(hint, 1);
    auto *import = new FontManageButton(QStringLiteral("导入字体文件"), FontManageButton::Look::filled, this);
    import->setFixedHeight(32);
    connect(import, &QAbstractButton::clicked, this, [this] { importFont(); });
    m_import = import;
    bottom->addWidget(import);
    column->addLayout(bottom);

    // The panel is the connection's context object, so the connection ends when the panel is
    // destroyed.
    connect(ThemeUtil::notifier(), &ThemeNotifier::fontListRevisionChanged, this, [this] { refresh(); });
    // refresh() comes first so that the index is filled when setFilter() queries it; setFilter()
    // also gives the active button its filled look.
    refresh();
    setFilter(FontManageLogic::all);
}

// Pending coroutines and callbacks hold m_alive weakly, so their pointers expire when the panel's
// members are destroyed. A strong copy kept elsewhere would defeat that check.
FontManagePanel::~FontManagePanel()
{
    *m_alive = false;
}

// Returns null for a number without a button, as QList::value() does.
QAbstractButton *FontManagePanel::filterButton(int filter) const
{
    return m_filters.value(filter);
}

// Out-of-range numbers go to the nearest filter: with three buttons, 7 becomes 2 and -1 becomes 0.
// At least one button must exist, because std::clamp requires a lower bound no greater than the
// upper one.
void FontManagePanel::setFilter(int filter)
{
    m_filter = std::clamp(filter, 0, int(m_filters.size()) - 1);
    for (int i = 0; i < int(m_filters.size()); ++i)
        static_cast<FontManageButton *>(m_filters[i])
            ->setLook(i == m_filter ? FontManageButton::Look::filled : FontManageButton::Look::outlined);
    applyFilter();
}

// The entry point after any change to the font list: it renews the counts and the search index,
// then filters with the current text and filter, both of which are kept.
void FontManagePanel::refresh()
{
    const auto &all = ThemeUtil::allFontList();
    m_summary->setText(FontManageLogic::summary(int(all.size()), int(ThemeUtil::importFontList().size())));
    m_index = FontManageLogic::SearchIndex(all);
    applyFilter();
}

// The positions come from the index built by the last refresh(), while the list is read anew here.
// If the list has changed in between, refresh() has to run first, or the positions would pick the
// wrong fonts.
void FontManagePanel::applyFilter()
{
    const QList<int> rows = m_index.visible(m_search->text(), m_filter);
    m_model->reset(ThemeUtil::allFontList(), rows, ThemeUtil::customFontFamily());
    m_stack->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

QList<DynamicFontEntity> FontManagePanel::visibleFonts() const
{
    QList<DynamicFontEntity> list;
    for (int i = 0; i < m_model->rowCount(); ++i) list << m_model->font(i);
    return list;
}

// Uses the model's copy of the setting, so the answer agrees with what the rows show. A row
// outside the list is simply not current.
bool FontManagePanel::isCurrentRow(int row) const
{
    if (row < 0 || row >= m_model->rowCount()) return false;
    return FontManageLogic::isCurrent(m_model->font(row), m_model->storedFamily, m_model->fonts);
}

// In the coordinates of the list's viewport. The result is null for a row outside the list and for
// rename or delete on a font that was not imported, as those buttons are not drawn.
QRect FontManagePanel::buttonRect(int row, RowButton button) const
{
    if (row < 0 || row >= m_model->rowCount()) return {};
    const bool imported = ThemeUtil::isImportedFont(m_model->font(row));
    if (button != RowButton::use && !imported) return {};
    return Delegate::buttonRect(m_list->visualRect(m_model->index(row)), imported, button);
}

// Called while painting, so it must return at once and leave the loading to a coroutine. The
// family is recorded before the load starts, so repaints in the meantime do not start another; a
// failed load is not tried again by this panel.
void FontManagePanel::paintFontLazily(const DynamicFontEntity &font)
{
    const QString family = familyTextOf(font);
    if (m_requestedFamilies.contains(family)) return;
    m_requestedFamilies.insert(family);
    std::weak_ptr<bool> alive = m_alive;
    QPointer<FontManagePanel> self(this);
    // Everything is passed as a parameter and nothing is captured: parameters are copied into the
    // coroutine's frame, whereas captures would live in the lambda object, which is gone once this
    // method returns.
    auto load = [](DynamicFontEntity font, std::weak_ptr<bool> alive, QPointer<FontManagePanel> self) -> QCoro::Task<> {
        auto loading = ThemeUtil::loadFontResource(font);
        const bool loaded = co_await std::move(loading);
        // The panel may have closed during the wait, so it is checked before its model is touched.
        if (loaded && !alive.expired() && self) self->m_model->touch(familyTextOf(font));
    };
    core::spawnDetached(load(font, alive, self), QStringLiteral("FontManageDialog.loadFont"));
}

namespace {
// After an action: refresh the dialog when it is still open.
std::function<void()> fontManageAfter(std::weak_ptr<bool> alive, QPointer<FontManagePanel> panel,
                                      std::function<void()> onChanged)
{
    // onChanged runs even when the panel has closed, because its owner still has to learn of the
    // change; only the refresh depends on the panel.
    return [alive, panel, onChanged] {
        if (onChanged) onChanged();
        if (!alive.expired() && panel) panel->refresh();
    };
}
} // namespace

void FontManagePanel::useFont(int row)
{
    if (row < 0 || row >= m_model->rowCount() || isCurrentRow(row)) return;
    core::spawnDetached(FontManageLogic::useFont(m_model->font(row), fontManageAfter(m_alive, this, m_onChanged)),
                        QStringLiteral("FontManageDialog.use"));
}

void FontManagePanel::renameFont(int row)
{
    if (row < 0 || row >= m_model->rowCount()) return;
    // A copy, because the list may be refiltered or reset while the dialog is open, and the row
    // could then stand for another font.
    const DynamicFontEntity font = m_model->font(row);
    if (!ThemeUtil::isImportedFont(font)) return;
    auto after = fontManageAfter(m_alive, this, m_onChanged);
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("重命名导入字体");
    dialog.initialText = nameTextOf(font);
    dialog.hintText = QStringLiteral("请输入字体在列表中的显示名称");
    dialog.confirmText = QStringLiteral("保存");
    dialog.keyboardType = TextInputType::Text;
    dialog.maxLength = -1;
    dialog.forbidSpaces = false;
    // Captures the font and the callback by value, since both the local dialog object and this
    // panel may be gone by the time the user confirms.
    dialog.onConfirm = [font, after](const QString &name) {
        core::spawnDetached(FontManageLogic::renameFont(font, name.trimmed(), after),
                            QStringLiteral("FontManageDialog.rename"));
    };
    dialog.show();
}

void FontManagePanel::deleteFont(int row)
{
    if (row < 0 || row >= m_model->rowCount()) return;
    const DynamicFontEntity font = m_model->font(row);
    if (!ThemeUtil::isImportedFont(font)) return;
    // Compared with the live setting, and used only to choose the warning text.
    const bool current = familyTextOf(font) == ThemeUtil::customFontFamily();
    auto after = fontManageAfter(m_alive, this, m_onChanged);
    CustomAlertDialog alert;
    alert.title = QStringLiteral("删除导入字体");
    alert.content = current ? QStringLiteral("正在使用该字体。删除后将切换为默认字体，字体文件也会从本机移除。")
                            : QStringLiteral("字体文件将从本机移除，删除后需要重新导入才能使用。");
    alert.cancelText = QStringLiteral("取消");
    alert.confirmText = QStringLiteral("删除");
    alert.clickMaskDismiss = false;
    alert.tag = QStringLiteral("font-manage-delete");
    alert.onConfirm = [font, after] {
        core::spawnDetached(FontManageLogic::deleteFont(font, after), QStringLiteral("FontManageDialog.delete"));
    };
    alert.show();
}

// Unlike the row actions this one also passes a "still open" test, since the panel may be closed
// while the import is under way. The callbacks capture no bare `this`.
void FontManagePanel::importFont()
{
    std::weak_ptr<bool> alive = m_alive;
    QPointer<FontManagePanel> self(this);
    auto stillOpen = [alive, self] { return !alive.expired() && self; };
    auto onChanged = m_onChanged;
    auto afterImport = [alive, self, onChanged] {
        if (onChanged) onChanged();
        // The new font shows among the imported ones; the search text stays.
        if (!alive.expired() && self) {
            // refresh() must precede setFilter(), which filters with the existing index and would
            // otherwise miss the font just imported.
            self->refresh();
            self->setFilter(FontManageLogic::imported);
        }
    };
    core::spawnDetached(FontManageLogic::pickAndImport(stillOpen, afterImport), QStringLiteral("FontManageDialog.import"));
}

// ---- the dialog -----------------------------------------------------------------------

DialogHandle FontManageDialog::show() const
{
    // Copied so that the builder does not depend on this FontManageDialog, which may be a
    // temporary.
    auto onChanged = m_onChanged;
    // The mask is black at alpha 64 of 255, about a quarter opaque. Each showing gets a new panel,
    // so the search text and filter start afresh.
    return DialogLayer::show({.builder = [onChanged](const DialogHandle &) { return new FontManagePanel(onChanged); },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = false,
                              .backDismiss = true});
}
