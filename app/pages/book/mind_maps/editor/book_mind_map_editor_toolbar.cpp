/*
 * Builds the bar over the mind map and brings it in line with the page's logic whenever apply() is
 * called. The constructor lays the commands out once, in groups split by dividers; a click runs
 * either a member of the logic or a hook given by the page. apply() reads the logic, sets texts,
 * colours and enabled states and fixes the buttons' widths, from which fitCommands() works out how
 * many commands the strip can show. The rest are reached through showMoreMenu(), which runs the
 * same stored functions. The logic must not be null, since the constructor itself ends in apply().
 */
#include "pages/book/mind_maps/editor/book_mind_map_editor_toolbar.h"

#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/plain_text_label.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <QPointer>

using Kind = MindMapToolbarButton::Kind;

namespace {

const QColor kAccentBlue(0x00, 0x99, 0xFF);

// fromRgba keeps the alpha byte; the QColor(QRgb) constructor would ignore it and give an opaque
// colour.
QColor argbColor(quint32 argb) { return QColor::fromRgba(argb); }

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A line 1 wide and 16 high, 6 apart from its neighbours.
class ToolbarDivider : public QWidget {
public:
    // 6 empty pixels, 1 painted and 6 empty make the 13. fitCommands() reads this fixed width when
    // it adds up the row.
    ToolbarDivider() { setFixedSize(13, 16); }
    // A plain field without a repaint of its own: whoever sets it has to call update() too, as
    // apply() does.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(6, 0, 1, 16), color);
    }
};

} // namespace

MindMapToolbarButton::MindMapToolbarButton(Kind kind, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setFont(ThemeUtil::uiFont(kind == Kind::status ? 10 : 11));
    // The chip's font is sized in pixels, so unlike a point size it does not follow the screen's
    // dots per inch.
    if (kind == Kind::status) {
        QFont font = this->font();
        font.setPixelSize(10);
        font.setPointSizeF(-1);
        setFont(font);
    }
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void MindMapToolbarButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// The widths mirror what paintEvent() draws, so change both together. The chip has 8 on the left,
// a dot of 5, a gap of 6 and 8 on the right: a text 40 wide gives 40 + 5 + 6 + 16 = 67. The other
// kinds have 8 on each side, 56 for the same text.
QSize MindMapToolbarButton::sizeHint() const
{
    const int advance = fontMetrics().horizontalAdvance(text());
    if (m_kind == Kind::status) return {advance + 5 + 6 + 16, 24};
    return {advance + 16, 28};
}

void MindMapToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each edge, so that the border's pen of width 1 covers whole pixels and
    // is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_kind == Kind::status ? 4 : 5;
    // A menu button keeps its border in every state and only its fill depends on the pointer; the
    // other kinds have no shape at all until they are hovered.
    if (m_kind == Kind::menu) {
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_hovered && isEnabled() ? withAlpha(m_color, 0.07) : Qt::transparent);
        p.drawRoundedRect(box, radius, radius);
    } else if (m_hovered && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, 0.08));
        p.drawRoundedRect(box, radius, radius);
    }
    QColor color = m_color;
    // The chip is left out of the dimming because it is disabled in every state but a failed save,
    // and its colour has to stay readable then.
    if (!isEnabled() && m_kind != Kind::status) color = withAlpha(color, 0.35);
    p.setFont(font());
    if (m_kind == Kind::status) {
        // The dot spans x 8 to 13 and the text starts at 19. In a chip 67 wide the text box is 67
        // - 8 - 11 = 48, so a text 40 wide ends 8 short of the right edge.
        const double dotX = 8;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, m_dotOpacity));
        p.drawEllipse(QPointF(dotX + 2.5, height() / 2.0), 2.5, 2.5);
        p.setPen(color);
        p.drawText(QRectF(dotX + 5 + 6, 0, width() - dotX - 11, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    p.setPen(color);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// Only the pointer's presence is stored; paintEvent() checks isEnabled() itself. A button disabled
// under the pointer therefore loses its tint, and gets it back when enabled, without a new enter
// event.
void MindMapToolbarButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MindMapToolbarButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MindMapToolbarButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

BookMindMapEditorToolbar::BookMindMapEditorToolbar(std::shared_ptr<BookMindMapEditorLogic> logic, Hooks hooks,
                                                   QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("book-mind-map-toolbar"));
    setFixedHeight(kHeight);
    auto *bar = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the last pixel row, where paintEvent() draws
    // the bar's lower line.
    bar->setContentsMargins(14, 0, 10, 1);
    bar->setSpacing(8);

    m_title = new QLabel(this);
    PlainTextLabel::makePlain(m_title);
    m_title->setObjectName(QStringLiteral("mind-map-title"));
    m_title->setFont(ThemeUtil::uiFont(14, QFont::DemiBold));
    // The same 220 to which apply() elides the title; if the two differ, the label cuts the text
    // off or wastes room.
    m_title->setMaximumWidth(220);
    bar->addWidget(m_title);

    m_status = new MindMapToolbarButton(Kind::status, QString(), this);
    m_status->setObjectName(QStringLiteral("mind-map-save-status"));
    // apply() enables the chip only when the last save failed and no sync is running, so a click
    // here is always a retry.
    QObject::connect(m_status, &QAbstractButton::clicked, this, [this] { m_logic->saveInBackground(); });
    bar->addWidget(m_status);

    m_selection = new QLabel(this);
    m_selection->setObjectName(QStringLiteral("mind-map-selection-count"));
    m_selection->setFont(ThemeUtil::uiFont(11));
    bar->addWidget(m_selection);

    // The commands' strip takes whatever width the bar leaves; what does not fit goes
    // into "更多".
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("mind-map-commands"));
    // Ignored takes the strip's own size hint out of the bar's layout, so the strip can become
    // narrower than its buttons. Its width then does not depend on which commands show, and hiding
    // some in fitCommands() cannot set off another resize.
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_strip->setMinimumWidth(0);
    // Installed before m_more exists; until then fitCommands() returns at its null check.
    m_strip->installEventFilter(this);
    auto *row = new QHBoxLayout(m_strip);
    m_row = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The stretch comes first, so spare width gathers on the left and the commands stay at the
    // right end.
    row->addStretch(1);
    // Fits a hook without arguments to the anchor signature that commands use. An empty hook gives
    // a button whose click does nothing.
    auto hook = [](const std::function<void()> &f) {
        return [f](QWidget *) {
            if (f) f();
        };
    };
    // The member function is called through m_logic at click time. The lambda captures the bar, so
    // it must not run after the bar is gone; showMoreMenu() sees to that for its own entries.
    auto command = [this](void (BookMindMapEditorLogic::*member)()) {
        return [this, member](QWidget *) { ((*m_logic).*member)(); };
    };

    addButton(row, QStringLiteral("mind-map-export-image"), QStringLiteral("导出图片"), hook(m_hooks.exportImage))
        ->setAccessibleName(QStringLiteral("导出脑图图片"));
    addDivider(row);
    // The label is left empty because apply() fills in the current choice; the style and filter
    // buttons work the same way.
    addButton(
        row, QStringLiteral("mind-map-layout"), QString(),
        [this](QWidget *anchor) {
            if (m_hooks.showLayoutMenu) m_hooks.showLayoutMenu(anchor);
        },
        Kind::menu);
    addButton(
        row, QStringLiteral("mind-map-style"), QString(),
        [this](QWidget *anchor) {
            if (m_hooks.showStyleMenu) m_hooks.showStyleMenu(anchor);
        },
        Kind::menu);
    addButton(row, QStringLiteral("mind-map-filter"), QString(), hook(m_hooks.showFilterDialog), Kind::menu);
    addDivider(row);
    addButton(row, QStringLiteral("mind-map-undo"), QStringLiteral("撤销"), command(&BookMindMapEditorLogic::undo));
    addButton(row, QStringLiteral("mind-map-redo"), QStringLiteral("重做"), command(&BookMindMapEditorLogic::redo));
    addDivider(row);
    addButton(row, QStringLiteral("mind-map-fit"), QStringLiteral("适应"), command(&BookMindMapEditorLogic::fitToView));
    // The last argument is the title in the overflow menu, where the bare sign would say little.
    // The arguments of the two zoom commands are close to reciprocal: 0.82 × 1.22 = 1.0004.
    addButton(
        row, QStringLiteral("mind-map-zoom-out"), QStringLiteral("－"), [this](QWidget *) { m_logic->zoomBy(0.82); },
        Kind::text, QStringLiteral("缩小"))
        ->setAccessibleName(QStringLiteral("缩小脑图"));
    addButton(
        row, QStringLiteral("mind-map-zoom-in"), QStringLiteral("＋"), [this](QWidget *) { m_logic->zoomBy(1.22); },
        Kind::text, QStringLiteral("放大"))
        ->setAccessibleName(QStringLiteral("放大脑图"));
    addDivider(row);
    addButton(row, QStringLiteral("mind-map-edit"), QStringLiteral("编辑"), command(&BookMindMapEditorLogic::editSelected));
    addButton(row, QStringLiteral("mind-map-add-child"), QStringLiteral("子节点"), command(&BookMindMapEditorLogic::addChild));
    addButton(row, QStringLiteral("mind-map-add-sibling"), QStringLiteral("同级节点"),
              command(&BookMindMapEditorLogic::addSibling));
    addButton(row, QStringLiteral("mind-map-bind"), QStringLiteral("绑定"), hook(m_hooks.bindSelected));
    addButton(row, QStringLiteral("mind-map-marker"), QStringLiteral("标记"), hook(m_hooks.showMarkerDialog));
    addButton(row, QStringLiteral("mind-map-delete"), QStringLiteral("删除"),
              command(&BookMindMapEditorLogic::deleteSelected));
    addDivider(row);
    addButton(row, QStringLiteral("book-mind-map-shortcut-button"), QStringLiteral("快捷键"),
              hook(m_hooks.showShortcutDialog))
        ->setAccessibleName(QStringLiteral("查看脑图快捷键"));
    // Kept out of m_commands because it is no command that could itself overflow; fitCommands()
    // adds its width separately. It is created without a parent and gets the strip as one from
    // addWidget().
    m_more = new MindMapToolbarButton(Kind::menu, QStringLiteral("更多"));
    m_more->setObjectName(QStringLiteral("mind-map-more"));
    m_more->setAccessibleName(QStringLiteral("更多脑图命令"));
    m_more->setFixedHeight(28);
    m_more->hide();
    QObject::connect(m_more, &QAbstractButton::clicked, this, [this] { showMoreMenu(); });
    row->addWidget(m_more, 0, Qt::AlignVCenter);
    bar->addWidget(m_strip, 1);
    // Has to come last: apply() touches the labels, the chip, the commands and m_more, and sets
    // the first texts and widths.
    apply();
}

// Puts the button into the current group and records it in bar order, the order in which commands
// are dropped and listed. addWidget() makes the strip its parent, which lets button() find it.
// Names must be unique, because button() and showMoreMenu() go by them.
MindMapToolbarButton *BookMindMapEditorToolbar::addButton(QHBoxLayout *row, const QString &name, const QString &label,
                                                          std::function<void(QWidget *anchor)> run, Kind kind,
                                                          const QString &menuTitle)
{
    auto *button = new MindMapToolbarButton(kind, label);
    button->setObjectName(name);
    button->setFixedHeight(28);
    // The lambda copies `run`, so this has to stand before the std::move below. From the bar the
    // button is its own anchor; from the menu it is hidden, and m_more is passed instead.
    if (run) QObject::connect(button, &QAbstractButton::clicked, this, [run, button] { run(button); });
    row->addWidget(button, 0, Qt::AlignVCenter);
    m_commands << Command{button, m_group, menuTitle, std::move(run)};
    return button;
}

// Closes the current group and opens the next, so a divider's index is the number of the group on
// its left: the first call stores m_dividers[0] and raises m_group from 0 to 1. fitCommands()
// relies on this, so call it only between two groups of commands.
void BookMindMapEditorToolbar::addDivider(QHBoxLayout *row)
{
    auto *divider = new ToolbarDivider;
    divider->setObjectName(QStringLiteral("mind-map-toolbar-divider"));
    m_dividers << divider;
    ++m_group;
    row->addWidget(divider, 0, Qt::AlignVCenter);
}

// Searches all descendants and not just the commands, so the chip and the "mind-map-more" button
// are found as well. An unknown name gives null.
MindMapToolbarButton *BookMindMapEditorToolbar::button(const QString &name) const
{
    return findChild<MindMapToolbarButton *>(name);
}

bool BookMindMapEditorToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // A resize event is sent after the widget has its new size, so m_strip->width() is already
    // current here. The event is not swallowed and still reaches the strip.
    if (watched == m_strip && event->type() == QEvent::Resize) fitCommands();
    return QWidget::eventFilter(watched, event);
}

void BookMindMapEditorToolbar::fitCommands()
{
    if (!m_strip || !m_more) return;
    const int available = m_strip->width();
    const int spacing = m_row->spacing();
    // apply() gives the buttons a fixed width, which minimumWidth() reports for hidden widgets
    // too. The size hint serves for a widget that has no fixed width yet.
    const auto widthOf = [](QWidget *w) { return w->minimumWidth() > 0 ? w->minimumWidth() : w->sizeHint().width(); };
    // The width of the first `shown` commands with the dividers between their groups,
    // and "更多" after them when some are left out.
    const auto needed = [&](qsizetype shown) {
        int total = 0;
        int items = 0;
        for (qsizetype i = 0; i < shown; ++i) {
            // A divider counts only where the group changes between two counted commands, so one
            // that would end the row costs nothing.
            if (i > 0 && m_commands[i].group != m_commands[i - 1].group) {
                total += widthOf(m_dividers[m_commands[i - 1].group]);
                ++items;
            }
            total += widthOf(m_commands[i].button);
            ++items;
        }
        if (shown < m_commands.size()) {
            total += widthOf(m_more);
            ++items;
        }
        // n items have n - 1 gaps; the max keeps an empty row at 0.
        return total + std::max(0, items - 1) * spacing;
    };
    // Starts from the full count, the one case that needs no "更多". Take commands of 60 in group 0
    // and 50 and 50 in group 1, a divider of 13, "更多" of 40 and spacing 4: three need 173 + 12 =
    // 185, two need 163 + 12 = 175, one needs 100 + 4 = 104. A strip of 180 shows two, a strip of
    // 120 one. At 0 the loop stops even if "更多" alone is too wide.
    qsizetype shown = m_commands.size();
    while (shown > 0 && needed(shown) > available) --shown;
    for (qsizetype i = 0; i < m_commands.size(); ++i) m_commands[i].button->setVisible(i < shown);
    // Commands are dropped from the right, so one showing in group i + 1 means that group i shows
    // in full; testing the right-hand side is enough.
    for (qsizetype i = 0; i < m_dividers.size(); ++i) {
        // A divider stands between two groups that both show.
        const bool after = std::any_of(m_commands.begin(), m_commands.begin() + shown,
                                       [i](const Command &c) { return c.group == i + 1; });
        m_dividers[i]->setVisible(after);
    }
    m_more->setVisible(shown < m_commands.size());
}

QStringList BookMindMapEditorToolbar::overflowedCommands() const
{
    QStringList names;
    // isVisibleTo() tells whether a widget would show if the bar did. isVisible() would be false
    // for every command while the bar is off screen, and all of them would then count as
    // overflowed.
    if (!m_more || !m_more->isVisibleTo(const_cast<BookMindMapEditorToolbar *>(this))) return names;
    for (const Command &c : m_commands)
        if (!c.button->isVisibleTo(const_cast<BookMindMapEditorToolbar *>(this))) names << c.button->objectName();
    return names;
}

// Builds the list afresh on each call, so texts and enabled states are those of the last apply().
void BookMindMapEditorToolbar::showMoreMenu()
{
    QList<CustomPopoverMenuItem> items;
    const QStringList names = overflowedCommands();
    QColor muted = m_textColor;
    muted.setAlphaF(0.35f);
    for (const Command &c : m_commands) {
        if (!names.contains(c.button->objectName())) continue;
        const bool enabled = c.button->isEnabled();
        // Without a title of its own an entry takes the button's text, so the layout and style
        // entries also name the current choice.
        CustomPopoverMenuItem item{c.menuTitle.isEmpty() ? c.button->text() : c.menuTitle};
        item.color = enabled ? m_textColor : muted;
        // A command that cannot run now is listed, dimmed, and does nothing.
        if (enabled && c.run) {
            // The pointer guards more than the anchor: m_more is deleted along with the bar, and
            // the bar is what `run` may have captured. An entry tapped after that does nothing.
            QPointer<MindMapToolbarButton> anchor = m_more;
            item.onTap = [run = c.run, anchor] {
                if (anchor) run(anchor);
            };
        }
        items << item;
    }
    if (items.isEmpty()) return;
    CustomPopoverMenu menu;
    menu.items = items;
    menu.anchorContext = m_more;
    menu.autoWidth = true;
    menu.itemHeight = 34;
    menu.show();
}

// Safe to repeat, as everything is derived from the logic again. Within it the order counts: texts
// first, then the widths measured from them, then fitCommands(), which adds those widths up.
void BookMindMapEditorToolbar::apply()
{
    const BookMindMapEditorLogic &logic = *m_logic;
    const auto theme = logic.theme();
    const QColor text = argbColor(theme.variables().color);
    const QColor error = ThemeUtil::errorColor();
    mind_map::MindMapController *controller = logic.controller();

    // Measured with the label's own font, which the constructor has set by now. Without a row the
    // title is empty.
    m_title->setText(m_title->fontMetrics().elidedText(logic.row() ? logic.row()->title : QString(), Qt::ElideRight, 220));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, text);
    m_title->setPalette(palette);

    // The save status chip.
    using Status = BookMindMapEditorLogic::SaveStatus;
    QColor statusColor = ThemeUtil::mutedTextColor();
    // A running sync comes first: the chip is blue then even if the last save failed, and `retry`
    // below stays false.
    if (logic.isSyncing() || logic.saveStatus() == Status::saving) statusColor = kAccentBlue;
    else if (logic.saveStatus() == Status::failed) statusColor = error;
    m_status->setText(logic.saveStatusText());
    m_status->setColor(statusColor);
    m_status->setDotOpacity(!logic.isSyncing() && logic.saveStatus() == Status::saved ? 0.55 : 1.0);
    const bool retry = !logic.isSyncing() && logic.saveStatus() == Status::failed;
    m_status->setEnabled(retry);
    m_status->setCursor(retry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_status->setAccessibleName(logic.statusMessage().value_or(logic.saveStatusText()));
    // Must follow setText(), since sizeHint() measures the current text.
    m_status->setFixedSize(m_status->sizeHint());

    const int selectedCount = controller ? int(controller->getSelectedNodeIds().size()) : 0;
    // A single selected node shows no count; the label appears from two on.
    m_selection->setVisible(selectedCount > 1);
    m_selection->setText(QStringLiteral("已选 %1 个节点").arg(selectedCount));
    palette = m_selection->palette();
    palette.setColor(QPalette::WindowText, withAlpha(text, 0.55));
    m_selection->setPalette(palette);

    const std::optional<QString> selected = logic.selectedNodeId();
    // Without a controller the root is null, which makes isRoot and inTree false. Deleting asks
    // for inTree as well as a selection, so an id that is no longer in the tree does not enable
    // it.
    const mind_map::NodePtr root = controller ? controller->data().nodeData : nullptr;
    const bool isRoot = selected && root && *selected == root->id;
    const bool inTree = selected && root && MindMapEditorDocument::findNode(root, *selected);

    auto set = [&](const QString &name, const QString &label, bool enabled, bool destructive = false) {
        MindMapToolbarButton *b = button(name);
        if (!b) return;
        // Null and empty differ here: `{}` is a null string and keeps the button's text, while an
        // empty but non-null string would clear it.
        if (!label.isNull()) b->setText(label);
        b->setEnabled(enabled);
        b->setColor(destructive ? error : text);
        b->setBorderColor(withAlpha(text, 0.13));
        // Fixed after the text is set; fitCommands() reads this value back through minimumWidth().
        b->setFixedWidth(b->sizeHint().width());
    };
    set(QStringLiteral("mind-map-export-image"),
        logic.isExporting() ? QStringLiteral("导出中") : QStringLiteral("导出图片"),
        controller && !logic.isExporting() && !logic.isSyncing());
    set(QStringLiteral("mind-map-layout"),
        QStringLiteral("布局 · ") + mindMapLayout(controller ? mindMapLayoutId(controller->data().direction)
                                                             : QStringLiteral("side"))
                                        .label,
        true);
    set(QStringLiteral("mind-map-style"), QStringLiteral("样式 · ") + mindMapStyle(logic.style()).label, true);
    set(QStringLiteral("mind-map-filter"), logic.filterButtonText(), true);
    set(QStringLiteral("mind-map-undo"), {}, controller && controller->canUndo());
    set(QStringLiteral("mind-map-redo"), {}, controller && controller->canRedo());
    set(QStringLiteral("mind-map-fit"), {}, true);
    set(QStringLiteral("mind-map-zoom-out"), {}, true);
    set(QStringLiteral("mind-map-zoom-in"), {}, true);
    set(QStringLiteral("mind-map-edit"), {}, selected.has_value());
    set(QStringLiteral("mind-map-add-child"), {}, selected.has_value());
    set(QStringLiteral("mind-map-add-sibling"), {}, selected && !isRoot);
    set(QStringLiteral("mind-map-bind"), {}, selected.has_value());
    set(QStringLiteral("mind-map-marker"), {}, selected.has_value());
    set(QStringLiteral("mind-map-delete"), {}, inTree && !isRoot, true);
    set(QStringLiteral("book-mind-map-shortcut-button"), {}, true);
    // Kept for showMoreMenu(), which colours its entries outside this method.
    m_textColor = text;
    m_more->setColor(text);
    m_more->setBorderColor(withAlpha(text, 0.13));
    m_more->setFixedWidth(m_more->sizeHint().width());

    for (QWidget *divider : m_dividers) {
        // The cast holds because addDivider() is the only place that fills m_dividers, and it adds
        // nothing but ToolbarDivider.
        static_cast<ToolbarDivider *>(divider)->color = withAlpha(text, 0.12);
        divider->update();
    }
    // While a sync runs the bar takes no pointer input at all.
    setAttribute(Qt::WA_TransparentForMouseEvents, logic.isSyncing());
    // Labels change width ("布局 · …", "导出中"): what fits is measured again.
    fitCommands();
    // The bar's background and lower line take their colours from the theme at paint time, so a
    // new theme needs a repaint of the bar itself.
    update();
}

void BookMindMapEditorToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto theme = m_logic->theme();
    const QColor text = argbColor(theme.variables().color);
    p.fillRect(rect(), argbColor(theme.variables().bgColor));
    // The last pixel row, y 43 at the fixed height of 44.
    p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(text, 0.12));
}
