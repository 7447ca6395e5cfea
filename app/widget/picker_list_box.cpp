/*
 * Provides a scrolling single-choice list, a row for naming a new choice, and the dialog that
 * frames them. The list keeps no rows or selection of its own: it asks m_source for the count, the
 * content and the selected row, and passes clicks and arrow keys to m_source.select. Whoever
 * changes the rows must therefore call refresh(), which brings the scroll range and the view up to
 * date. The dialog hands its closing function to the panel maker, and the panel returns the
 * confirm action for the button.
 */
#include "widget/picker_list_box.h"

#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// "创建": its label on a rounded page-coloured plate under the pointer.
class PickerCreateButton final : public QWidget {
public:
    // The callback may be empty; clicks then do nothing.
    explicit PickerCreateButton(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("创建"));
        // The width follows the label's measure in the same font that paintEvent uses, plus 10 on
        // each side.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("创建")) + 20, 30);
    }

    static QFont font() { return ThemeUtil::uiFont(13, QFont::Medium); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::pageBgColor());
            p.drawRoundedRect(rect(), 5, 5);
        }
        p.setFont(font());
        p.setPen(ThemeUtil::titleColor());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("创建"));
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release inside the button, so a press can be taken back by moving the pointer
        // out before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

} // namespace

PickerListBox::PickerListBox(Source source, std::function<void()> onConfirm, QWidget *parent)
    : QAbstractScrollArea(parent), m_source(std::move(source)), m_onConfirm(std::move(onConfirm))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
    // Strong focus lets both Tab and a click give the box the keyboard, which the arrow and Enter
    // handling needs.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    // The bar must not take the focus, or the arrow keys would scroll instead of moving the
    // selection.
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // A thin thumb over the box, as the kit's drop-down lists have.
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 4px; background: transparent; margin: 2px 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
}

// Must run after the rows or the selection change outside this box, since nothing here observes
// the source.
void PickerListBox::refresh()
{
    const int content = m_source.rowCount() * kRowHeight;
    // The range ends where the last row touches the lower edge: 10 rows in a viewport 4 rows high
    // can scroll by 6 row heights. Rows that all fit give a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    ensureVisible(m_source.selectedRow());
    viewport()->update();
}

void PickerListBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The range and page step depend on the viewport's height, so they are worked out again for
    // the new size.
    refresh();
}

QRect PickerListBox::rowRect(int row) const
{
    // Rows are laid out in content coordinates; subtracting the scroll value turns them into
    // viewport coordinates, and rowAt adds it back.
    return QRect(0, row * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

int PickerListBox::rowAt(QPoint position) const
{
    const int row = (position.y() + verticalScrollBar()->value()) / kRowHeight;
    // The space below the last row of a short list belongs to no row and gives -1.
    return row >= 0 && row < m_source.rowCount() ? row : -1;
}

// Scrolls by the least amount that shows the whole row, and not at all when it is already in view.
// A row of -1 ends at the top, because the scroll bar limits the negative value to its minimum.
void PickerListBox::ensureVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    const int top = row * kRowHeight;
    if (top < bar->value()) bar->setValue(top);
    else if (top + kRowHeight > bar->value() + viewport()->height()) bar->setValue(top + kRowHeight - viewport()->height());
}

// Draws the plate, then the visible rows, either through the source's own paintRow or in the
// standard form of name, badge and check mark. The focus outline is drawn here in both cases, so a
// custom painter need not do it.
void PickerListBox::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(viewport()->rect()), 5, 5);
    p.fillPath(box, ThemeUtil::pageBgColor());
    // The clip keeps rows at the top and bottom from painting over the rounded corners.
    p.setClipPath(box);
    const QFont nameFont = ThemeUtil::uiFont(14);
    const QFont badgeFont = ThemeUtil::uiFont(11);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QColor accent(0x00, 0x99, 0xFF);
    // Read once before the loop, so all rows of one paint agree on which is selected.
    const int selectedRow = m_source.selectedRow();
    for (int row = 0; row < m_source.rowCount(); ++row) {
        const QRect rect = rowRect(row);
        // Rows scrolled out of view are skipped before their data is asked for.
        if (!rect.intersects(viewport()->rect())) continue;
        const bool selected = row == selectedRow;
        if (m_source.paintRow) {
            // A custom painter shares this QPainter with the rows after it, so the pen, brush and
            // font it leaves behind carry over; the code below sets its own before each use.
            m_source.paintRow(p, rect, row, selected);
            if (hasFocus() && selected) {
                p.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 90), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            }
            continue;
        }
        const Row item = m_source.row(row);
        // The name, then its badge; the check keeps 20 from the right edge.
        const double checkLeft = rect.right() - 20 - 14;
        const bool badged = !item.badge.isEmpty();
        const double badgeWidth = badged ? badgeMetrics.horizontalAdvance(item.badge) + 10 : 0;
        // The name gets what is left after 15 before it, 10 before the check and, with a badge,
        // the badge and a gap of 6. Example for a row 300 wide: right() is 299, so checkLeft is
        // 265 and a plain name has 240; a badge 30 wide leaves 204. The room for the check is kept
        // in unselected rows too, so a name is not cut differently once selected. Narrow rows stop
        // at 0.
        const double nameRoom = std::max(0.0, checkLeft - 10 - 15 - (badged ? badgeWidth + 6 : 0));
        const QString name = nameMetrics.elidedText(item.name, Qt::ElideRight, nameRoom);
        p.setFont(nameFont);
        p.setPen(ThemeUtil::titleColor());
        // The extra 1 covers fractions in the measured width, so the elided name is not clipped at
        // its end.
        const QRectF nameRect(rect.left() + 15, rect.top(), nameMetrics.horizontalAdvance(name) + 1, rect.height());
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        if (badged) {
            // Starts from the name as drawn, so the badge follows a short name directly instead of
            // standing in a column.
            const QRectF tag(nameRect.right() + 6, rect.center().y() - 9, badgeWidth, 18);
            p.setPen(QPen(ThemeUtil::subtitleColor(), 1));
            p.setBrush(Qt::NoBrush);
            // Moving the outline in by half a pixel puts the 1 wide pen on whole pixels.
            p.drawRoundedRect(tag.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setFont(badgeFont);
            p.drawText(tag, Qt::AlignCenter, item.badge);
        }
        if (selected) {
            SvgAssetWidget::paint(p, QRectF(checkLeft, rect.center().y() - 7, 14, 14), QStringLiteral("assets/svgs/check.svg"),
                                  14, accent);
        }
        if (hasFocus() && selected) {
            p.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 90), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
    }
}

void PickerListBox::mousePressEvent(QMouseEvent *event)
{
    // A click that comes after the dialog has left the screen chooses nothing.
    if (!isVisible()) return;
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(event->position().toPoint());
    // A click below the last row takes the focus but leaves the selection alone.
    if (row >= 0) {
        m_source.select(row);
        viewport()->update();
    }
}

void PickerListBox::keyPressEvent(QKeyEvent *event)
{
    if (!isVisible()) return;
    const int selected = m_source.selectedRow();
    switch (event->key()) {
    case Qt::Key_Up:
        // Up stops at the first row and Down at the last; the selection does not wrap round. With
        // rows present, a selected row of -1 moves to row 0 with either key.
        m_source.select(std::max(0, selected - 1));
        break;
    case Qt::Key_Down:
        m_source.select(std::min(m_source.rowCount() - 1, selected + 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_onConfirm) m_onConfirm();
        // Returns at once, because confirming may close the dialog and the scrolling below is only
        // for a moved selection.
        return;
    default:
        // Other keys go to the base class, which keeps its usual handling of them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Asks the source again instead of using the computed row, as the source decides what is
    // selected after select().
    ensureVisible(m_source.selectedRow());
    viewport()->update();
}

// ---- the new-choice row ----------------------------------------------------------------

PickerCreateRow::PickerCreateRow(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QWidget;
    // The prefix comes from the caller, so each picker's row, field, counter and button can be
    // found under names of their own.
    row->setObjectName(m_params.objectPrefix + QStringLiteral("CreateRow"));
    row->setFixedHeight(44);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(m_params.objectPrefix + QStringLiteral("NameField"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setPlaceholderText(m_params.hint);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, ThemeUtil::titleColor());
    pal.setColor(QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    m_field->setPalette(pal);
    BusinessTextInputFormatter::forController(m_field, m_params.maxLength, m_params.storageKey);
    DesktopEditableTextContextMenu::install(m_field);
    line->addWidget(m_field, 1);
    // The field must exist by now, because counterText() reads it.
    m_counter = new QLabel(counterText());
    m_counter->setObjectName(m_params.objectPrefix + QStringLiteral("Counter"));
    m_counter->setFont(ThemeUtil::uiFont(12));
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_counter->setPalette(counterPalette);
    line->addWidget(m_counter);
    // The callbacks hold a guarded pointer, so one that runs after this row is gone does nothing.
    QPointer<PickerCreateRow> self(this);
    QObject::connect(m_field, &QLineEdit::textChanged, m_counter, [self] {
        if (self) self->m_counter->setText(self->counterText());
    });
    // The filter sees the field's keys before the field does, which lets Enter create the choice.
    m_field->installEventFilter(this);
    m_create = new PickerCreateButton([self] {
        if (self && self->m_params.onCreate) self->m_params.onCreate();
    });
    m_create->setObjectName(m_params.objectPrefix + QStringLiteral("CreateButton"));
    line->addWidget(m_create, 0, Qt::AlignVCenter);
    column->addWidget(row);
    // A plain child widget with a filled background serves as the 1 pixel line below the row.
    auto *separator = new QWidget;
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    separator->setPalette(separatorPalette);
    column->addWidget(separator);
}

QString PickerCreateRow::counterText() const
{
    // Counts with BusinessText::length rather than QString's size; a count of 3 with a limit of 10
    // reads "3/10". Without a field the count is that of an empty text.
    const QString text = m_field ? m_field->text() : QString();
    return QStringLiteral("%1/%2").arg(BusinessText::length(text)).arg(m_params.maxLength);
}

bool PickerCreateRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_params.onCreate) m_params.onCreate();
            // The key is consumed even without a callback, so Enter in the name field does not
            // travel on to the list or the dialog and confirm there.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DialogHandle showPickerDialog(PickerDialogParams params)
{
    // Captures params by copy, because the builder may run after this function's own parameter is
    // gone.
    auto builder = [params](const DialogHandle &) -> QWidget * {
        // The panel, the cancel button and the frame's close action share this one function. The
        // panel can pass a result to it, while cancel and close pass null, so the caller can tell
        // a choice from a dismissal.
        const DialogCloser finish = closeOnceThen(params.tag, params.objectPrefix);
        const PickerDialogPanel panel = params.makePanel(finish);
        auto closeOnly = [finish] { finish(nullptr); };
        auto *cancel = StandardDialogButton::cancel(closeOnly);
        auto *confirm = StandardDialogButton::confirm(panel.confirm);
        cancel->setObjectName(params.objectPrefix + QStringLiteral("Cancel"));
        confirm->setObjectName(params.objectPrefix + QStringLiteral("Confirm"));
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = panel.widget,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = closeOnly});
        frame->setObjectName(params.objectPrefix + QStringLiteral("Dialog"));
        return frame;
    };
    // A click on the dimmed area does not close the dialog, so a half-typed name is not lost to a
    // stray click.
    return DialogLayer::show({
        .builder = builder,
        .maskColor = QColor(0, 0, 0, 64),
        .tag = params.tag,
        .clickMaskDismiss = false,
    });
}
