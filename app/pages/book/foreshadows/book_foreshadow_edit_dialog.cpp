/*
 * Builds a modal dialog for editing a foreshadow, plus the small confirmation it raises before
 * risky steps. The form holds widgets while the shared edit logic holds the item: typed text is
 * pushed into the logic, and the logic's change callback makes the form re-read status, anchors
 * and saving state. Dialogs are opened and closed through the dialog layer by tag, so buttons and
 * callbacks carry a tag or a weak pointer instead of owning the form. The logic must have its
 * close callback before it is started, and the save button is handed to the form only after both
 * exist.
 */
#include "pages/book/foreshadows/book_foreshadow_edit_dialog.h"

#include "core/async.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/foreshadows/book_foreshadow_edit_logic.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/hud_util.h"

#include <QAccessible>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Opaque, with the alpha in the top byte, so it is read through QColor::fromRgba. It colours the
// selector's focus ring and the status line of an anchor whose chapter is not erased.
constexpr QRgb kBrand = 0xFF0099FF;
// A thin scroll bar that leaves the card's look alone.
constexpr const char *kThinScrollBar =
    "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
    "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.35); border-radius: 3px; min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
// The position in this list is the stored status number: the dropdown preselects by status and
// hands the chosen index back as the new status. Picking the third entry therefore applies status
// 2, and reordering the labels would change what gets saved.
const QStringList &statusLabels()
{
    static const QStringList labels{QStringLiteral("待埋下"), QStringLiteral("待回收"), QStringLiteral("已回收")};
    return labels;
}

// The alpha is scaled, not replaced, so a placeholder colour that is already translucent gets
// fainter still: 1.0 becomes 0.2 and 0.5 becomes 0.1.
QColor fieldGround()
{
    QColor ground = ThemeUtil::placeholderColor();
    ground.setAlphaF(ground.alphaF() * 0.2);
    return ground;
}

// Registry of live forms by dialog tag. It does not own them: a QPointer turns null when its form
// is destroyed, so a leftover entry reads as null and does not dangle.
QHash<QString, QPointer<BookForeshadowEditForm>> &openForms()
{
    static QHash<QString, QPointer<BookForeshadowEditForm>> forms;
    return forms;
}

// The colour is set through the palette's WindowText role, which QLabel paints plain text with, so
// no style sheet is needed.
QLabel *textLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A row: the label column 96 wide (label and optional hint), a 20 gap, the field.
QWidget *formRow(const QString &label, const QString &hint, QWidget *field, bool required, bool alignTop,
                 QLabel **hintOut = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 15);
    layout->setSpacing(20);
    auto *labels = new QWidget;
    labels->setFixedWidth(96);
    auto *column = new QVBoxLayout(labels);
    // Beside a tall field the label is aligned to the top and lowered by 4 to sit near the field's
    // first line; beside a one-line field it is centred and needs no offset.
    column->setContentsMargins(0, alignTop ? 4 : 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(textLabel(required ? label + QStringLiteral(" *") : label, 14, QFont::Medium, ThemeUtil::titleColor()));
    QLabel *hintLabel = textLabel(hint, 10, QFont::Normal, ThemeUtil::mutedTextColor());
    hintLabel->setVisible(!hint.isEmpty());
    column->addWidget(hintLabel);
    // The hint label is created even for an empty hint and merely hidden, so a caller that asks
    // for it gets a real widget to show or hide later, as refresh() does for the status row.
    if (hintOut) *hintOut = hintLabel;
    if (alignTop) column->addStretch();
    layout->addWidget(labels, 0, alignTop ? Qt::AlignTop : Qt::AlignVCenter);
    // The label column is fixed, so the stretch of 1 gives the field whatever width is left.
    layout->addWidget(field, 1);
    return row;
}

} // namespace

// ---- ForeshadowStatusSelector -----------------------------------------------------------------

ForeshadowStatusSelector::ForeshadowStatusSelector(std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("foreshadowStatusSelector"));
    setFixedHeight(43);
    // Strong focus accepts both Tab and a click; without it keyPressEvent would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("伏笔状态"));
}

// The owner decides both values; the selector keeps no status of its own. Qt delivers no mouse or
// key input to a disabled widget, and the event handlers check isEnabled() as well.
void ForeshadowStatusSelector::setState(const QString &label, bool enabled)
{
    m_label = label;
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleDescription(label);
    update();
}

void ForeshadowStatusSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres and keeps it
    // inside the widget: at width 200 the box runs from 0.5 to 199.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_focusShown ? QPen(QColor::fromRgba(kBrand), 1) : Qt::NoPen);
    p.setBrush(m_hovered && isEnabled() ? ThemeUtil::pageBgColor() : fieldGround());
    p.drawRoundedRect(box, 8, 8);
    p.setFont(ThemeUtil::uiFont(13));
    p.setPen(isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
    // The 36 pixels kept free on the right hold the arrow, which is centred 20 from the edge and
    // reaches 4 to each side.
    p.drawText(rect().adjusted(14, 0, -36, 0), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    // The drop-down arrow.
    const QColor arrow = isEnabled() ? ThemeUtil::subtitleColor() : ThemeUtil::placeholderColor();
    p.setPen(QPen(arrow, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c(width() - 20, height() / 2.0);
    QPainterPath path;
    path.moveTo(c + QPointF(-4, -2));
    path.lineTo(c + QPointF(0, 2));
    path.lineTo(c + QPointF(4, -2));
    p.drawPath(path);
}

void ForeshadowStatusSelector::mouseReleaseEvent(QMouseEvent *event)
{
    // Opening on release lets the user back out by dragging off the box before letting go.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
}

void ForeshadowStatusSelector::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A handled key returns without the base call, so it stays accepted and does not travel on to
    // the dialog. Other keys go to QWidget, which ignores them and lets parents have them, Escape
    // for instance.
    if (isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down)) {
        if (m_onOpen) m_onOpen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ForeshadowStatusSelector::focusInEvent(QFocusEvent *event)
{
    // The ring is for keyboard users: focus gained by a click, or given back when a window is
    // activated, draws none.
    m_focusShown = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void ForeshadowStatusSelector::focusOutEvent(QFocusEvent *event)
{
    m_focusShown = false;
    update();
    QWidget::focusOutEvent(event);
}

void ForeshadowStatusSelector::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ForeshadowStatusSelector::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- ForeshadowAnchorCard ---------------------------------------------------------------------

ForeshadowAnchorCard::ForeshadowAnchorCard(QWidget *parent) : QAbstractButton(parent)
{
    // The same 58 is the floor in heightForWidth(); change the two together.
    setMinimumHeight(58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Disabling the button is what stops QAbstractButton from emitting clicked for an anchor that
// can't be opened. A screen reader then hears the status line in place of the jump label.
void ForeshadowAnchorCard::setState(const QString &text, const QString &statusLine, const QColor &statusColor, bool clickable)
{
    m_text = text;
    m_statusLine = statusLine;
    m_statusColor = statusColor;
    m_clickable = clickable;
    setEnabled(clickable);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(clickable ? QStringLiteral("跳转原文：") + text : statusLine);
    // A new text can change the number of quoted lines and so the height, and the layout asks
    // again only after this call.
    updateGeometry();
    update();
}

QSize ForeshadowAnchorCard::sizeHint() const
{
    // Width 300 is just a nominal figure to give the layout a matching height; the real height
    // comes from heightForWidth() at the actual width.
    return {300, heightForWidth(300)};
}

// Adds up what paintEvent() draws: 10 margin, the quote, a 6 gap, the status line, 10 margin. With
// a line spacing of 16 and a status height of 13, two quoted lines give 10+32+6+13+10 = 71, while
// one line gives 55 and is raised to 58.
int ForeshadowAnchorCard::heightForWidth(int width) const
{
    const QFontMetrics quote(ThemeUtil::uiFont(12));
    const QFontMetrics status(ThemeUtil::uiFont(10));
    // The 20 taken off is the left and right margin of 10 used when painting. The lower bound of 1
    // keeps the rectangle valid for very narrow widths.
    const QRect bounds = quote.boundingRect(QRect(0, 0, std::max(1, width - 20), 1000), Qt::TextWordWrap,
                                            QStringLiteral("“") + m_text + QStringLiteral("”"));
    const int quoteHeight = std::min(bounds.height(), quote.lineSpacing() * 2);
    return std::max(58, 10 + quoteHeight + 6 + status.height() + 10);
}

void ForeshadowAnchorCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_hovered ? ThemeUtil::pageBgColor() : fieldGround());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    const QFont quoteFont = ThemeUtil::uiFont(12);
    const QFontMetrics quote(quoteFont);
    const QFont statusFont = ThemeUtil::uiFont(10);
    const QFontMetrics status(statusFont);
    // At most two lines, the second cut with an ellipsis.
    const QString full = QStringLiteral("“") + m_text + QStringLiteral("”");
    QStringList lines;
    QString rest = full;
    // The first pass takes as many characters as fit, breaking between any two and not just at
    // spaces; the second elides all that remains. With characters 12 wide and 120 pixels inside, a
    // quote of 25 puts 10 on the first line and squeezes the other 15 into the second.
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        if (line == 1) {
            lines << quote.elidedText(rest, Qt::ElideRight, inner.width());
            break;
        }
        int fit = 0;
        while (fit < rest.size() && quote.horizontalAdvance(rest.left(fit + 1)) <= inner.width()) ++fit;
        // Taking at least one character keeps the loop moving when the card is narrower than a
        // single glyph.
        fit = std::max(1, fit);
        lines << rest.left(fit);
        rest = rest.mid(fit);
    }
    p.setFont(quoteFont);
    p.setPen(ThemeUtil::titleColor());
    int y = inner.top();
    for (const QString &line : std::as_const(lines)) {
        p.drawText(QRect(inner.left(), y, inner.width(), quote.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += quote.lineSpacing();
    }
    p.setFont(statusFont);
    p.setPen(m_statusColor);
    // By now y lies below the last quoted line, so the status line moves up when the quote needs
    // one line. The gap of 6 is the one counted in heightForWidth().
    p.drawText(QRect(inner.left(), y + 6, inner.width(), status.height()), Qt::AlignLeft | Qt::AlignVCenter, m_statusLine);
}

void ForeshadowAnchorCard::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ForeshadowAnchorCard::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- BookForeshadowEditForm -------------------------------------------------------------------

BookForeshadowEditForm::BookForeshadowEditForm(std::shared_ptr<BookForeshadowEditLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("foreshadowEditForm"));
    // The logic must not be null, here or later. A second form with the same tag takes over the
    // entry, which the destructor allows for.
    openForms().insert(m_logic->tag(), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, so the fields stretch and no horizontal
    // scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Room for the scroll bar beside the fields.
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(0);

    const BookForeshadowEntity &item = m_logic->item();
    // Either field's change sends both texts, since the logic takes them as a pair. The guard
    // covers a callback that arrives while the title field exists but the note field is still
    // null.
    auto syncTexts = [this](const QString &) {
        if (m_titleField && m_noteField) m_logic->setTexts(m_titleField->text(), m_noteField->text());
    };
    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("基本信息")));
    m_titleField = new CharacterTextField({.text = item.title,
                                           .label = QStringLiteral("伏笔标题"),
                                           .hintText = QStringLiteral("例如：旧怀表的来历"),
                                           .limit = CharacterTextLimit(BookForeshadowEditLogic::kTitleLimit),
                                           .keepOverLimitOriginal = true,
                                           .showCounter = false,
                                           .onChanged = syncTexts,
                                           .onSubmitted = [this](const QString &) { save(); }});
    m_titleField->setObjectName(QStringLiteral("foreshadowTitle"));
    // The formatter is attached to the concrete Qt editor, so it depends on the one-line field
    // using a QLineEdit and, further down, the four-line field using a QPlainTextEdit. With
    // another editor type this step is skipped silently.
    if (auto *line = qobject_cast<QLineEdit *>(m_titleField->editor()))
        BusinessTextInputFormatter::forController(line, BookForeshadowEditLogic::kTitleLimit,
                                                  QString::fromLatin1(BookForeshadowEditLogic::kTitleStorageKey));
    column->addWidget(formRow(QStringLiteral("标题"), QStringLiteral("选填"), m_titleField, false, false));
    m_noteField = new CharacterTextField({.text = item.note,
                                          .label = QStringLiteral("伏笔说明"),
                                          .hintText = QStringLiteral("记录它为什么重要、准备如何回收……"),
                                          .limit = CharacterTextLimit(BookForeshadowEditLogic::kNoteLimit),
                                          .keepOverLimitOriginal = true,
                                          .showCounter = false,
                                          .minLines = 4,
                                          .maxLines = 4,
                                          .onChanged = syncTexts});
    m_noteField->setObjectName(QStringLiteral("foreshadowNote"));
    if (auto *edit = qobject_cast<QPlainTextEdit *>(m_noteField->editor())) {
        edit->setFixedHeight(120);
        BusinessTextInputFormatter::forController(edit, BookForeshadowEditLogic::kNoteLimit,
                                                  QString::fromLatin1(BookForeshadowEditLogic::kNoteStorageKey));
    }
    column->addWidget(formRow(QStringLiteral("伏笔说明"), {}, m_noteField, true, true));

    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("进度")));
    m_status = new ForeshadowStatusSelector([this] { showStatusDropdown(); });
    column->addWidget(formRow(QStringLiteral("状态"), QStringLiteral("先设置埋下位置"), m_status, false, false, &m_statusHint));

    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("原文位置"),
                                                      QStringLiteral("仅保存选中文字和少量上下文；正文修改后会尝试重新定位。")));
    // Builds a card and its "not set yet" line in one holder and returns both through the out
    // pointers. Their visibility is left to refresh(), which shows exactly one of the two.
    auto anchorField = [this](ForeshadowAnchorType type, ForeshadowAnchorCard **card, QLabel **empty) {
        auto *holder = new QWidget;
        auto *stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        *card = new ForeshadowAnchorCard(holder);
        (*card)->setObjectName(type == ForeshadowAnchorType::plant ? QStringLiteral("foreshadowPlantCard")
                                                                   : QStringLiteral("foreshadowPayoffCard"));
        // The click handler holds the logic weakly, so the connection does not prolong its life; a
        // click after it is gone does nothing.
        std::weak_ptr<BookForeshadowEditLogic> weak = m_logic;
        connect(*card, &QAbstractButton::clicked, holder, [weak, type] {
            if (auto logic = weak.lock())
                core::spawnDetached(logic->openAnchor(type), QStringLiteral("BookForeshadowEditForm.openAnchor"));
        });
        *empty = textLabel(QStringLiteral("尚未设置，请在正文中选中文字后关联"), 11, QFont::Normal, ThemeUtil::mutedTextColor(),
                           holder);
        stack->addWidget(*card);
        stack->addWidget(*empty);
        return holder;
    };
    column->addWidget(formRow(QStringLiteral("埋下位置"), {}, anchorField(ForeshadowAnchorType::plant, &m_plantCard, &m_plantEmpty),
                              false, true));
    column->addWidget(formRow(QStringLiteral("回收位置"), {},
                              anchorField(ForeshadowAnchorType::payoff, &m_payoffCard, &m_payoffEmpty), false, true));
    column->addStretch();
    scroll->setWidget(content);
    // After setWidget, which turns the content's own fill on.
    content->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kThinScrollBar));
    outer->addWidget(scroll);

    // The callback holds a bare pointer to this form, so the destructor has to clear it. The first
    // refresh() is called by hand to fill the status and cards, and it runs before any save button
    // has been set.
    m_logic->onChanged = [this] { refresh(); };
    refresh();
}

BookForeshadowEditForm::~BookForeshadowEditForm()
{
    const QString tag = m_logic->tag();
    // The entry is removed if it is this form's own or already null. If a newer form has
    // registered under the same tag, its entry stays and openForm() keeps finding it.
    if (openForms().value(tag) == this || !openForms().value(tag)) openForms().remove(tag);
    // Cleared before close(), so nothing the logic does while closing can call refresh() on a form
    // that is being destroyed.
    m_logic->onChanged = nullptr;
    m_logic->close();
}

BookForeshadowEditForm *BookForeshadowEditForm::openForm(const QString &tag)
{
    // For an unknown tag value() returns a null pointer without adding an entry, so a lookup
    // leaves the registry unchanged.
    return openForms().value(tag).data();
}

ForeshadowAnchorCard *BookForeshadowEditForm::anchorCard(ForeshadowAnchorType type) const
{
    return type == ForeshadowAnchorType::plant ? m_plantCard : m_payoffCard;
}

QLabel *BookForeshadowEditForm::anchorEmptyLine(ForeshadowAnchorType type) const
{
    return type == ForeshadowAnchorType::plant ? m_plantEmpty : m_payoffEmpty;
}

// Copies the logic's state into the widgets and can be called at any time after construction. The
// title and note fields are left out on purpose of the flow: they are the source of their texts,
// and rewriting them here would disturb typing.
void BookForeshadowEditForm::refresh()
{
    const BookForeshadowEntity &item = m_logic->item();
    m_status->setState(item.statusLabel(), m_logic->canChangeStatus());
    m_statusHint->setVisible(!item.hasPlantAnchor());
    for (auto type : {ForeshadowAnchorType::plant, ForeshadowAnchorType::payoff}) {
        const auto card = m_logic->anchorCard(type);
        ForeshadowAnchorCard *widget = anchorCard(type);
        // An empty text means the anchor is not set, so the card gives way to the placeholder
        // line. The card's state is still updated while hidden, which leaves no old text behind.
        widget->setVisible(!card.text.isEmpty());
        anchorEmptyLine(type)->setVisible(card.text.isEmpty());
        widget->setState(card.text, card.statusLine, card.chapterErased ? ThemeUtil::errorColor() : QColor::fromRgba(kBrand),
                         card.clickable);
    }
    // Null until setSaveButton() is called, and null again once the button is destroyed, because
    // the button belongs to the dialog's frame and not to this form.
    if (m_save) {
        m_save->setText(m_logic->isSaving() ? QStringLiteral("保存中") : QStringLiteral("保存"));
        m_save->setEnabled(!m_logic->isSaving());
    }
}

void BookForeshadowEditForm::showStatusDropdown()
{
    // Checked here too, because this method is public and can be called without going through the
    // selector's enabled state.
    if (!m_logic->canChangeStatus()) return;
    DropdownDialog dropdown;
    dropdown.tag = m_logic->tag() + QStringLiteral("-status-dropdown");
    dropdown.anchorContext = m_status;
    dropdown.items = statusLabels();
    const qint64 status = m_logic->item().status;
    // A status outside the three labels leaves the dropdown's own default selection, so no index
    // beyond the list is passed.
    if (status >= 0 && status <= 2) dropdown.selectedIndex = int(status);
    dropdown.itemHeight = 40;
    dropdown.maxVisibleCount = 6;
    dropdown.width = m_status->width() > 0 ? m_status->width() : 424;
    // The dropdown is a separate dialog, so its callback must cope with the form having been
    // destroyed in the meantime.
    QPointer<BookForeshadowEditForm> self(this);
    dropdown.onSelected = [self](int index) {
        if (self) self->handleStatusSelected(index);
    };
    dropdown.show();
}

// Choosing the current status ends here without a question. Otherwise the logic returns a message
// if the change needs consent: without one the status is applied at once, with one it is applied
// only after the user confirms.
void BookForeshadowEditForm::handleStatusSelected(qint64 status)
{
    if (status == m_logic->item().status) return;
    const auto message = m_logic->statusClearMessage(status);
    if (!message) {
        m_logic->applyStatus(status);
        return;
    }
    // The answer comes later, when the edit dialog may already be gone; the weak pointer then
    // turns the confirmation into a no-op.
    std::weak_ptr<BookForeshadowEditLogic> weak = m_logic;
    ForeshadowConfirm{.tag = m_logic->tag() + QStringLiteral("-clear-status-data"),
                      .title = QStringLiteral("修改状态"),
                      .message = *message,
                      .confirmText = QStringLiteral("继续"),
                      .onConfirm = [weak, status] {
                          if (auto logic = weak.lock()) logic->applyStatus(status);
                      }}
        .show();
}

void BookForeshadowEditForm::save()
{
    // Sent once more before saving, so the save works on what the fields show now and does not
    // rely on an earlier change callback.
    m_logic->setTexts(m_titleField->text(), m_noteField->text());
    // The save runs on its own and this method returns at once; the button's busy text and
    // disabled state come from refresh().
    core::spawnDetached(m_logic->save(), QStringLiteral("BookForeshadowEditForm.save"));
}

// Only asks; the item is moved to the trash when the user confirms, and not at all if the logic no
// longer exists by then.
void BookForeshadowEditForm::confirmDelete()
{
    std::weak_ptr<BookForeshadowEditLogic> weak = m_logic;
    ForeshadowConfirm{.tag = m_logic->tag() + QStringLiteral("-delete-confirm"),
                      .title = QStringLiteral("删除伏笔"),
                      .message = QStringLiteral("删除后仍可在回收站中恢复。"),
                      .confirmText = QStringLiteral("删除"),
                      .danger = true,
                      .onConfirm = [weak] {
                          if (auto logic = weak.lock())
                              core::spawnDetached(logic->moveToTrash(), QStringLiteral("BookForeshadowEditForm.delete"));
                      }}
        .show();
}

// ---- the delete link --------------------------------------------------------------------------

namespace {

// A real button drawn as bare text: QAbstractButton supplies clicking and keyboard activation but
// leaves painting to the subclass. It has no size hint for its text, hence the fixed size.
class ForeshadowDeleteLink : public QAbstractButton {
public:
    explicit ForeshadowDeleteLink(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(QStringLiteral("删除伏笔"));
        setFixedSize(76, 30);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("foreshadowDeleteLink"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(ThemeUtil::errorColor());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The confirmation's body: Enter confirms.
class ConfirmBody : public QLabel {
public:
    ConfirmBody(const QString &text, std::function<void()> onEnter) : QLabel(text), m_onEnter(std::move(onEnter))
    {
        setWordWrap(true);
        // A QLabel takes no focus by default, and key events go to the focused widget, so Enter
        // could not reach it without this.
        setFocusPolicy(Qt::StrongFocus);
        setFont(ThemeUtil::uiFont(14));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        setPalette(palette);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onEnter) {
            m_onEnter();
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

DialogHandle ForeshadowConfirm::show() const
{
    // Callers invoke show() on a temporary, which is gone when their statement ends. The builder
    // and the button callbacks therefore work from their own copy and not from this.
    const ForeshadowConfirm params = *this;
    auto builder = [params](const DialogHandle &handle) -> QWidget * {
        // Shared by the Enter key and the confirm button, so a double press, or one followed by
        // the other, runs the action once.
        auto done = std::make_shared<bool>(false);
        auto confirm = [params, done] {
            if (*done) return;
            *done = true;
            // The coroutine has no captures and takes its data by value, because parameters are
            // copied into the coroutine frame while captures live in the lambda object, which is
            // destroyed as soon as confirm returns.
            auto closeThenRun = [](QString tag, std::function<void()> then) -> QCoro::Task<> {
                QCoro::Task<> closing = DialogLayer::dismiss(tag);
                // The action waits until the confirmation is dismissed, so anything it opens or
                // closes does not overlap with this dialog.
                co_await std::move(closing);
                if (then) then();
            };
            core::spawnDetached(closeThenRun(params.tag, params.onConfirm), QStringLiteral("ForeshadowConfirm.confirm"));
        };
        auto *body = new ConfirmBody(params.message, confirm);
        const QString tag = params.tag;
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("ForeshadowConfirm.cancel"));
                                                  }});
        cancel->setObjectName(QStringLiteral("foreshadowConfirmCancel"));
        auto *ok = new CharacterDialogButton(
            {.text = params.confirmText, .onTap = confirm, .primary = !params.danger, .danger = params.danger});
        ok->setObjectName(QStringLiteral("foreshadowConfirmOk"));
        auto *frame = CharacterDialogFrame::create({.tag = params.tag,
                                                    .title = params.title,
                                                    .body = body,
                                                    .actions = {cancel, ok},
                                                    .fit = {.width = BookForeshadowEditDialog::kConfirmWidth,
                                                            .maxHeight = BookForeshadowEditDialog::kMaxHeight}});
        QPointer<QWidget> focus(body);
        // The body is not yet placed in its frame while the builder runs, so focus is requested on
        // the next frame, and only if the body still exists and the dialog is still open.
        core::Scheduler::instance().nextFrame([focus, handle] {
            if (focus && handle.isOpen()) focus->setFocus();
        }, body);
        return frame;
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

DialogHandle BookForeshadowEditDialog::show() const
{
    auto logic = std::make_shared<BookForeshadowEditLogic>(BookForeshadowEditLogic::Params{
        .bookId = bookId, .foreshadow = foreshadow, .chapterId = chapterId, .snapshot = snapshot, .onSaved = onSaved});
    const QString tag = logic->tag();
    // Closing goes by tag, so the logic needs no pointer to the dialog. The lambda captures the
    // tag alone; capturing the logic would make it own itself and never be freed.
    logic->closeDialog = [tag]() { return DialogLayer::dismiss(tag); };
    // Started after the close callback is in place and before the builder makes the form, whose
    // constructor already reads the logic's item.
    logic->start();
    // Editing an existing foreshadow adds the delete link and changes the title; a new one has
    // nothing to delete.
    const bool existing = foreshadow.has_value();
    // The builder and the dismiss handler each hold the logic by shared pointer, which keeps it
    // alive after this function returns.
    auto builder = [logic, tag, existing](const DialogHandle &) -> QWidget * {
        auto *form = new BookForeshadowEditForm(logic);
        QList<QWidget *> actions;
        if (existing) {
            // The delete link at the far left; the space between takes the row's room.
            auto *left = new QWidget;
            auto *row = new QHBoxLayout(left);
            row->setContentsMargins(30, 0, 0, 0);
            auto *link = new ForeshadowDeleteLink(left);
            row->addWidget(link);
            row->addStretch();
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            policy.setHorizontalStretch(1);
            left->setSizePolicy(policy);
            QPointer<BookForeshadowEditForm> target(form);
            QObject::connect(link, &QAbstractButton::clicked, link, [target] {
                if (target) target->confirmDelete();
            });
            actions << left;
        }
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookForeshadowEditDialog.cancel"));
                                                  }});
        cancel->setObjectName(QStringLiteral("foreshadowEditCancel"));
        // The action buttons sit in the frame beside the form, not inside it, so they check that
        // the form still exists before calling it.
        QPointer<BookForeshadowEditForm> target(form);
        auto *save = new CharacterDialogButton({.text = QStringLiteral("保存"), .onTap = [target] {
                                                    if (target) target->save();
                                                },
                                                .primary = true});
        save->setObjectName(QStringLiteral("foreshadowEditSave"));
        // From here on refresh() controls the button's text and enabled state; until then the
        // button keeps the values given above.
        form->setSaveButton(save);
        actions << cancel << save;
        // The scope is given the form, so the scope and not the form is passed to the frame as the
        // body.
        auto *scope = new EditorReminderPauseScope(EditorWorkSurface::foreshadow, form);
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = existing ? QStringLiteral("编辑伏笔") : QStringLiteral("新建伏笔"),
                                             .body = scope,
                                             .actions = actions,
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    // The form's destructor closes the logic as well, so close() can be reached both by dismissal
    // and by destruction of the form.
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag, .onDismiss = [logic] {
                                  logic->close();
                              }});
}
