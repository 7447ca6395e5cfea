/*
 * Builds the entry list of a node's menu, paints and hit-tests that menu as a child widget of the
 * canvas, and asks for one line of text in a dialog over the canvas. The menu's height, painting
 * and hit test each walk the rows with the same arithmetic, so a change to the row layout has to
 * be made in all three. A left release on a row goes to tapEntry, which runs the entry's callback
 * and then the dismiss callback. The dialog's ways out all meet in finish, which reports a result
 * at most once.
 */
#include "mind_map_engine/widgets/context_menu.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mind_map {

namespace {

// Plain symbols in place of the Material icons the entries name.
QString iconGlyph(const QString &icon)
{
    // Filled on the first call and shared by later ones. A name that is not listed gets the bullet
    // below, so a new entry still shows a mark.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("subdirectory_arrow_right"), QStringLiteral("↳")},
        {QStringLiteral("add"), QStringLiteral("+")},
        {QStringLiteral("arrow_upward"), QStringLiteral("↑")},
        {QStringLiteral("delete"), QStringLiteral("✕")},
        {QStringLiteral("edit"), QStringLiteral("✎")},
        {QStringLiteral("image"), QStringLiteral("▣")},
        {QStringLiteral("hide_image"), QStringLiteral("▢")},
        {QStringLiteral("link"), QStringLiteral("∞")},
        {QStringLiteral("link_off"), QStringLiteral("⊘")},
        {QStringLiteral("sell"), QStringLiteral("#")},
        {QStringLiteral("emoji_emotions"), QStringLiteral("☺")},
        {QStringLiteral("arrow_forward"), QStringLiteral("→")},
        {QStringLiteral("format_list_bulleted"), QStringLiteral("≡")},
        {QStringLiteral("unfold_more"), QStringLiteral("⇕")},
        {QStringLiteral("unfold_less"), QStringLiteral("⇳")},
        {QStringLiteral("center_focus_strong"), QStringLiteral("◎")},
    };
    return glyphs.value(icon, QStringLiteral("•"));
}

} // namespace

// The order of the add calls is the order on screen. A root without children, images or a link
// gets 9 entries, since sibling, parent and delete make no sense for it. The callbacks are copied
// into the items, and an empty one is allowed because tapEntry tests it.
std::vector<ContextMenuItem> DefaultContextMenuItems::build(const MindMapStrings &s, const ContextMenuNodeFacts &facts,
                                                            const ContextMenuActions &a)
{
    std::vector<ContextMenuItem> items;
    // The last argument asks for a line below the entry, closing a group.
    const auto add = [&](const QString &label, const char *icon, const std::function<void()> &tap, bool divider) {
        items.push_back({label, QLatin1String(icon), tap, true, divider});
    };
    add(s.addChildNode, "subdirectory_arrow_right", a.addChild, false);
    if (!facts.isRoot) {
        add(s.addSiblingNode, "add", a.addSibling, false);
        add(s.addParentNode, "arrow_upward", a.addParent, true);
        add(s.deleteNode, "delete", a.deleteNode, true);
    }
    add(s.editProperties, "edit", a.edit, false);
    add(s.insertImage, "image", a.insertImage, false);
    if (facts.hasImages) add(s.removeImage, "hide_image", a.removeImage, false);
    add(s.setHyperlink, "link", a.setLink, false);
    if (facts.hasLink) add(s.removeHyperlink, "link_off", a.removeLink, false);
    add(s.addTag, "sell", a.addTag, false);
    add(s.addIcon, "emoji_emotions", a.addIcon, true);
    add(s.createArrow, "arrow_forward", a.createArrow, false);
    add(s.createSummary, "format_list_bulleted", a.createSummary, true);
    // Both variants run the same toggle; only the label and the icon follow the current state.
    if (facts.hasChildren) {
        if (facts.isExpanded) add(s.collapseNode, "unfold_less", a.toggleExpanded, true);
        else add(s.expandNode, "unfold_more", a.toggleExpanded, true);
    }
    add(s.focusMode, "center_focus_strong", a.focus, false);
    return items;
}

ContextMenuPopup::ContextMenuPopup(std::vector<ContextMenuItem> items, const ThemeVariables &theme,
                                   std::function<void()> dismiss, QWidget *canvas)
    : QWidget(canvas), m_items(std::move(items)), m_theme(theme), m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("mindMapContextMenu"));
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    resize(int(kWidth), int(std::ceil(menuHeight(m_items))));
}

// A divider adds one pixel, except under the last entry, where nothing follows it. The plain root
// menu has 9 entries and 2 dividers: 9 * 48 + 2 = 434.
double ContextMenuPopup::menuHeight(const std::vector<ContextMenuItem> &items)
{
    double height = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        height += kEntryHeight + (items[i].showDivider && i + 1 < items.size() ? 1 : 0);
    return height;
}

// A menu that would cross the right or bottom edge is moved back inside, keeping the margin. In an
// area 800 wide a request at x = 700 ends at 920, so x becomes 800 - 220 - 8 = 572. The std::max
// in the clamps keeps the upper bound from falling below the lower one, which std::clamp does not
// allow: at width 200 the bound would be -28 and becomes 8.
QPointF ContextMenuPopup::placement(QPointF requested, QSizeF area, double h)
{
    double x = requested.x(), y = requested.y();
    if (x + kWidth > area.width()) x = area.width() - kWidth - kMargin;
    if (y + h > area.height()) y = area.height() - h - kMargin;
    // An area too small for the menu keeps it at the top left margin.
    x = std::clamp(x, kMargin, std::max(kMargin, area.width() - kWidth - kMargin));
    y = std::clamp(y, kMargin, std::max(kMargin, area.height() - h - kMargin));
    return {x, y};
}

// Rows are half open, and a divider belongs to no row. With a divider under the first entry, y =
// 47.9 gives 0, y = 48 gives -1 and y = 49 gives 1.
int ContextMenuPopup::entryAt(QPointF point) const
{
    double top = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const double bottom = top + kEntryHeight;
        if (point.y() >= top && point.y() < bottom) return int(i);
        top = bottom + (m_items[i].showDivider && i + 1 < m_items.size() ? 1 : 0);
    }
    return -1;
}

// Entries are matched by label and the first match wins, so labels within one menu need to differ.
bool ContextMenuPopup::tapEntry(const QString &label)
{
    for (const ContextMenuItem &item : m_items) {
        if (item.label != label) continue;
        // Both callbacks are copied before either runs, because running them can destroy this menu
        // and with it m_items and m_dismiss. The label may refer into m_items too, so neither it
        // nor any member may be read afterwards.
        const auto tap = item.onTap;
        const auto dismiss = m_dismiss;
        if (tap) tap();
        if (dismiss) dismiss(); // closes (and deletes) this menu
        return true;
    }
    return false;
}

void ContextMenuPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel pen on pixel centres, so the border is drawn whole
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(argbColor(m_theme.panelBorderColor), 1));
    painter.setBrush(argbColor(m_theme.panelBgColor));
    painter.drawRoundedRect(box, 4, 4);
    double top = 0;
    const QFont font = renderFont(14, 400);
    const QFont iconFont = renderFont(16, 400);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // One pixel is left free on each side so that the hover fill does not cover the border.
        const QRectF row(1, top, width() - 2, kEntryHeight);
        if (int(i) == m_hovered) painter.fillRect(row, argbColor(m_theme.accentColor, 0.1));
        painter.setPen(argbColor(m_theme.panelColor));
        painter.setFont(iconFont);
        painter.drawText(QRectF(16, top, 20, kEntryHeight), Qt::AlignCenter, iconGlyph(m_items[i].icon));
        painter.setFont(font);
        // The text starts at 48, after the icon column and its gap; a width of 220 - 64 = 156 ends
        // it at 204, leaving 16 on the right as on the left.
        painter.drawText(QRectF(16 + 20 + 12, top, width() - 64, kEntryHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         m_items[i].label);
        top += kEntryHeight;
        if (m_items[i].showDivider && i + 1 < m_items.size()) {
            painter.fillRect(QRectF(0, top, width(), 1), argbColor(m_theme.panelBorderColor));
            top += 1;
        }
    }
}

void ContextMenuPopup::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = entryAt(event->position());
    // Repaints only when the pointer changes rows, not on each move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ContextMenuPopup::leaveEvent(QEvent *)
{
    // No move event follows once the pointer is outside, so the last row would otherwise stay
    // highlighted.
    m_hovered = -1;
    update();
}

void ContextMenuPopup::mouseReleaseEvent(QMouseEvent *event)
{
    const int entry = entryAt(event->position());
    // The row under the release counts, not the one under the press. The menu may be gone after
    // tapEntry, so nothing may follow it here.
    if (entry >= 0 && event->button() == Qt::LeftButton) tapEntry(m_items[size_t(entry)].label);
}

// Builds, places, shows and focuses the dialog in one go. The canvas must not be null: its size is
// read here, once, for the geometry.
MindMapInputDialog::MindMapInputDialog(const MindMapStrings &strings, const ThemeVariables &theme,
                                       const QString &title, const QString &fieldLabel, const QString &initialValue,
                                       std::function<void(std::optional<QString>)> done, QWidget *canvas)
    : QWidget(canvas), m_theme(theme), m_done(std::move(done))
{
    setObjectName(QStringLiteral("mindMapInputDialog"));
    setGeometry(canvas->rect());
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("mindMapInputDialogPanel"));
    // The id selector keeps background and border on the panel alone, and HexArgb carries the
    // theme colours' alpha into the style sheet.
    m_panel->setStyleSheet(QStringLiteral("#mindMapInputDialogPanel { background: %1; border: 1px solid %2; "
                                          "border-radius: 8px; } QLabel { color: %3; background: transparent; }")
                               .arg(argbColor(theme.panelBgColor).name(QColor::HexArgb),
                                    argbColor(theme.panelBorderColor).name(QColor::HexArgb),
                                    argbColor(theme.panelColor).name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, m_panel);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(fieldLabel, m_panel));
    m_field = new QLineEdit(initialValue, m_panel);
    m_field->setObjectName(QStringLiteral("mindMapInputDialogField"));
    // Key events go to the focused field, not to the dialog, so the dialog has to watch the field
    // to see Escape.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(strings.cancel, m_panel);
    auto *confirm = new QPushButton(strings.confirm, m_panel);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm, &QPushButton::clicked, this, [this] { finish(m_field->text()); });
    // Enter is connected here because the handling of a default button belongs to QDialog, and
    // this is a plain QWidget.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { finish(m_field->text()); });
    // A canvas 1000 wide gives 360, one 300 wide gives 268, and a very narrow one still gives 200.
    // The width is fixed before adjustSize, whose resulting height the centring below needs.
    const int w = std::min(360, std::max(200, canvas->width() - 32));
    m_panel->setFixedWidth(w);
    m_panel->adjustSize();
    m_panel->move((canvas->width() - w) / 2, std::max(8, (canvas->height() - m_panel->height()) / 2));
    show();
    raise();
    m_field->setFocus(Qt::OtherFocusReason);
    // With the initial value selected, typing replaces it at once.
    m_field->selectAll();
}

// Callers are often signals of the dialog's own children or its event filter, so deletion is
// deferred with deleteLater. The callback is moved out and run last: whatever it does to the
// dialog, no member is touched after it.
void MindMapInputDialog::finish(std::optional<QString> result)
{
    // The object lives on until the event loop deletes it, and a second call in that time must not
    // report again.
    if (m_finished) return;
    m_finished = true;
    hide();
    const auto done = std::move(m_done);
    deleteLater();
    if (done) done(std::move(result));
}

bool MindMapInputDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return true;
    }
    // Accepting the override makes Qt deliver the key to the field as a normal key press instead
    // of firing a shortcut bound to it. Escape then arrives in the branch above.
    if (watched == m_field && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MindMapInputDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at 64 of 255, about a quarter opaque; the panel is a child and is painted on top of
    // it.
    painter.fillRect(rect(), QColor(0, 0, 0, 0x40));
}

} // namespace mind_map
