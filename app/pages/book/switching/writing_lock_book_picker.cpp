/*
 * Shows a searchable list of books on a shadowed card and starts the switch to the chosen one. The
 * state lives in m_logic: typing, reloading and choosing call into it, and its change
 * notifications run apply(), which refreshes the list, message, footer and enabled states. A row
 * number is an index into filteredBooks(), both when apply() fills the rows and when chooseRow()
 * resolves one. While a selection runs, the close button and the search field are disabled and
 * further choices are refused.
 */
#include "pages/book/switching/writing_lock_book_picker.h"

#include "core/async.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/switching/writing_lock_book_switch_logic.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/two_line_row_list.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kPickerAccentBlue = 0xFF0099FF;

// A free coroutine that owns its arguments, so the selection can run to its end even if the picker
// is destroyed meanwhile.
QCoro::Task<> pickerChooseBook(QPointer<WritingLockBookPicker> picker, std::shared_ptr<WritingLockBookSwitchLogic> logic,
                               BookEntityPtr book, std::function<void()> onSelected)
{
    QCoro::Task<bool> selecting = logic->selectBook(std::move(book));
    const bool switched = co_await std::move(selecting);
    // onSelected is skipped when the picker is gone or the switch did not succeed; in the latter
    // case the picker stays open.
    if (picker && switched && onSelected) onSelected();
}

} // namespace

// ---- the picker -------------------------------------------------------------------------------

struct WritingLockBookPicker::Subscription {
    EditorChangeNotifier::Subscription changes;
};

WritingLockBookPicker::WritingLockBookPicker(std::shared_ptr<WritingLockBookSwitchLogic> logic,
                                             std::function<void()> onClose, std::function<void()> onSelected,
                                             QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_onClose(std::move(onClose)), m_onSelected(std::move(onSelected)),
      m_subscription(std::make_unique<Subscription>())
{
    setObjectName(QStringLiteral("writingLockBookPicker"));
    // Lets the margin around the card stay see-through, so that the shadow painted there blends
    // with what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    // kOuterMargin is the strip outside the card that paintEvent() leaves free; the added 12, 8
    // and 10 px are the padding inside it.
    column->setContentsMargins(kOuterMargin + 12, kOuterMargin + 8, kOuterMargin + 12, kOuterMargin + 10);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("切换书籍"));
    title->setObjectName(QStringLiteral("writingLockPickerTitle"));
    title->setFont(ThemeUtil::uiFont(14, QFont::Medium));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    header->addWidget(title, 1);
    QPointer<WritingLockBookPicker> self(this);
    m_close = new DialogCloseButton(30, [self] {
        // Asks the logic itself as well as relying on the disabled button, so closing cannot
        // interrupt a running selection.
        if (self && self->m_logic && !self->m_logic->isSelecting() && self->m_onClose) self->m_onClose();
    });
    m_close->setObjectName(QStringLiteral("writingLockPickerClose"));
    AccessibleInfo::setLabel(m_close, QStringLiteral("关闭选书"));
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("writingLockPickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索书名"));
    m_search->setFont(ThemeUtil::uiFont(13));
    m_search->setFixedHeight(32);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 4px; padding: 0 8px; background: %1; }")
                                .arg(ThemeUtil::pageBgColor().name(QColor::HexArgb)));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Text, ThemeUtil::titleColor());
    searchPalette.setColor(QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    m_search->setPalette(searchPalette);
    DesktopEditableTextContextMenu::install(m_search);
    // Focus stays in the search field, so this filter is how the arrow and Enter keys get to the
    // list.
    m_search->installEventFilter(this);
    QObject::connect(m_search, &QLineEdit::textChanged, this, [self](const QString &text) {
        if (self && self->m_logic) self->m_logic->setKeyword(text);
    });
    column->addWidget(m_search);

    m_rows = new TwoLineRowList({.rowHeight = kRowHeight, .titlePx = 14, .subtitlePx = 12}, [self](int row) {
        if (self) self->chooseRow(row);
    });
    m_rows->setObjectName(QStringLiteral("writingLockBookRows"));
    m_rows->setAccessibleName(QStringLiteral("书籍列表"));
    column->addWidget(m_rows, 1);

    // Has the same stretch as the row list. apply() shows one of the two, so the message takes the
    // place of the rows.
    m_messageBox = new QWidget;
    auto *messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->addStretch(1);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("writingLockPickerMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(ThemeUtil::uiFont(13));
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_message->setPalette(messagePalette);
    messageColumn->addWidget(m_message);
    m_reload = new QLabel(QStringLiteral("重新加载"));
    m_reload->setObjectName(QStringLiteral("writingLockPickerReload"));
    m_reload->setAlignment(Qt::AlignCenter);
    m_reload->setFont(ThemeUtil::uiFont(13));
    m_reload->setCursor(Qt::PointingHandCursor);
    QPalette reloadPalette = m_reload->palette();
    reloadPalette.setColor(QPalette::WindowText, QColor::fromRgba(kPickerAccentBlue));
    m_reload->setPalette(reloadPalette);
    AccessibleInfo::setRole(m_reload, QAccessible::Link);
    AccessibleInfo::setLabel(m_reload, QStringLiteral("重新加载"));
    // A QLabel has no clicked signal; eventFilter() turns a mouse release on it into a reload.
    m_reload->installEventFilter(this);
    messageColumn->addWidget(m_reload);
    messageColumn->addStretch(1);
    column->addWidget(m_messageBox, 1);

    m_footer = new QLabel;
    m_footer->setObjectName(QStringLiteral("writingLockPickerFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setFont(ThemeUtil::uiFont(12));
    QPalette footerPalette = m_footer->palette();
    footerPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_footer->setPalette(footerPalette);
    column->addWidget(m_footer);

    if (m_logic) {
        // The lambda holds a guarded pointer, so a notification arriving after the picker's
        // destruction does nothing.
        m_subscription->changes = m_logic->changes().listen([self] {
            if (self) self->apply();
        });
    }
    // The first fill is done directly, as the logic may already hold books and not announce a
    // change.
    apply();
    m_search->setFocus(Qt::OtherFocusReason);
}

// Defined where Subscription is complete, because deleting it through the smart pointer needs the
// full type.
WritingLockBookPicker::~WritingLockBookPicker() = default;

QSize WritingLockBookPicker::pickerSize(QSize window)
{
    // A 1000 x 500 window gives 360 x 400: the width is capped and the height is 500 - 100. A
    // window 220 wide gives the minimum of 200, not 180.
    return QSize(std::clamp(window.width() - 40, 200, 360), std::clamp(window.height() - 100, 200, 440));
}

void WritingLockBookPicker::apply()
{
    if (!m_logic) return;
    const bool idle = !m_logic->isSelecting();
    const QList<BookEntityPtr> books = m_logic->filteredBooks();
    m_close->setEnabled(idle);
    m_search->setEnabled(idle);
    QString message;
    bool reload = false;
    // The order sets the priority: loading hides an old error, and an error hides the empty-list
    // text. Only an error offers the reload link.
    if (m_logic->isLoading()) {
        message = QStringLiteral("正在加载书籍…");
    } else if (!m_logic->errorText().isEmpty()) {
        message = m_logic->errorText();
        reload = true;
    } else if (books.isEmpty()) {
        // The keyword is trimmed for this choice, so a search of spaces alone reads as no books to
        // switch to, not as a search without results.
        message = m_logic->keyword().trimmed().isEmpty() ? QStringLiteral("暂无可切换的书籍")
                                                         : QStringLiteral("没有找到相关书籍");
    }
    m_message->setText(message);
    m_reload->setVisible(reload);
    // An empty message is the sign that the rows can be shown. The rows are still filled below
    // while a message covers them.
    m_messageBox->setVisible(!message.isEmpty());
    m_rows->setVisible(message.isEmpty());
    const QString currentId = m_logic->currentBookId();
    const std::optional<QString> selecting = m_logic->selectingBookId();
    QList<TwoLineRow> rows;
    rows.reserve(books.size());
    for (const BookEntityPtr &book : books) {
        TwoLineRow row{book->name.value(), m_logic->groupName(*book), QString(), QColor(), book->id.value() == currentId};
        // Tested before the current mark, so a book that is both shows the switching text, without
        // the blue colour.
        if (selecting && *selecting == book->id.value()) {
            row.trailing = QStringLiteral("切换中");
        } else if (row.marked) {
            row.trailing = QStringLiteral("当前");
            row.trailingColor = QColor::fromRgba(kPickerAccentBlue);
        }
        rows.append(row);
    }
    m_rows->setRows(rows, idle);
    m_footer->setText(idle ? QStringLiteral("各书籍进度共同计入本次目标\n选书期间暂停计时")
                           : QStringLiteral("正在保存并切换书籍…"));
}

QString WritingLockBookPicker::bodyMessage() const
{
    // isVisibleTo() tells whether the box would show once the picker does, so the answer is right
    // even before the picker is on screen.
    return m_messageBox->isVisibleTo(this) ? m_message->text() : QString();
}

QString WritingLockBookPicker::footerText() const
{
    return m_footer->text();
}

void WritingLockBookPicker::chooseRow(int index)
{
    // Enter can reach this through the key handlers without a click on a row, so a running
    // selection is checked here too.
    if (!m_logic || m_logic->isSelecting()) return;
    const QList<BookEntityPtr> books = m_logic->filteredBooks();
    // The list is read afresh and may be shorter than the rows on display. Enter on an empty list
    // arrives as index 0 and is refused here as well.
    if (index < 0 || index >= books.size()) return;
    core::spawnDetached(pickerChooseBook(QPointer<WritingLockBookPicker>(this), m_logic, books[index], m_onSelected),
                        QStringLiteral("WritingLockBookPicker.select"));
}

void WritingLockBookPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        m_rows->moveHighlight(-1);
        return;
    case Qt::Key_Down:
        m_rows->moveHighlight(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A negative highlight means no row is highlighted; Enter then takes the first row.
        chooseRow(std::max(0, m_rows->highlight()));
        return;
    default:
        // Keys not handled here, such as Escape, keep QWidget's default treatment.
        QWidget::keyPressEvent(event);
    }
}

bool WritingLockBookPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only these four keys are diverted, and returning true keeps the line edit from handling
        // them too. Other keys go on to the field as text or editing commands.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    if (watched == m_reload && event->type() == QEvent::MouseButtonRelease && m_logic && m_reload->isVisible()) {
        // Runs detached because an event filter cannot wait; the outcome appears through the
        // logic's change notifications.
        core::spawnDetached(m_logic->loadBooks(), QStringLiteral("WritingLockBookPicker.reload"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WritingLockBookPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is inset by the same margin the layout uses, which leaves room for the shadow
    // within the widget's own area.
    const QRectF card = QRectF(rect()).adjusted(kOuterMargin, kOuterMargin, -kOuterMargin, -kOuterMargin);
    UiStyle::paintShadowedCard(p, card, kRadius, ThemeUtil::containerColor(), ThemeUtil::containerShadowColor(), 8, 1);
}
