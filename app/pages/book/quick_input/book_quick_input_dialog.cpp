/*
 * Opens the phrase manager as a layer dialog and ties its widgets to a shared BookQuickInputLogic.
 * show() picks or builds the logic, gives it to the panel and starts the first load. After that
 * the panel passes user actions (Enter, the row menu, the edit dialog) to the logic as detached
 * tasks, and the logic calls back when its rows change so that the list can resize and repaint. A
 * running task can keep the logic alive longer than the panel, so callbacks into the panel go
 * through a QPointer, and the destructor unhooks the panel before closing the logic.
 */
#include "pages/book/quick_input/book_quick_input_dialog.h"

#include "core/async.h"
#include "pages/book/quick_input/book_quick_input_logic.h"
#include "pages/book/quick_input/quick_input_list_widget.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Answers the message for a refused phrase, or nothing when it passes. Used by the edit dialog;
// addText and modifyText repeat the test in the logic and answer with a toast.
std::optional<QString> quickInputSeparatorRefusal(const QString &text)
{
    // Stored joined by ";": a phrase holding one would come back as two.
    if (text.contains(QLatin1Char(';'))) return QStringLiteral("快捷输入不能包含“;”");
    return std::nullopt;
}

} // namespace

DialogHandle BookQuickInputDialog::show() const
{
    // The local variable hides the member of the same name. The lambdas below capture this shared
    // pointer and not `this`, so the BookQuickInputDialog value may be a temporary that is gone
    // once show() returns.
    auto logic = this->logic ? this->logic : std::make_shared<BookQuickInputLogic>(bookId, onSaved, queue);
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [logic](const DialogHandle &handle) -> QWidget * { return new BookQuickInputPanel(logic, handle); };
    // The panel's destructor closes the logic too; close() just sets a flag, so the second call
    // changes nothing.
    options.onDismiss = [logic] { logic->close(); };
    DialogHandle handle = DialogLayer::show(std::move(options));
    // The panel starts without rows; they arrive through this load, which waits its turn in the
    // phrase queue.
    core::spawnDetached(logic->load(), QStringLiteral("BookQuickInputDialog.load"));
    return handle;
}

BookQuickInputPanel::BookQuickInputPanel(std::shared_ptr<BookQuickInputLogic> logic, DialogHandle handle)
    : m_logic(std::move(logic)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("BookQuickInputPanel"));
    QPointer<BookQuickInputPanel> guard(this);
    const int margin = DialogCard::shadowMargin();
    auto *card = new DialogCard(BookQuickInputDialog::kWidth, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    // The card's own shadow margin comes first, then 20 px of padding. The top gets no padding, as
    // the close button's row sits there.
    column->setContentsMargins(margin + 20, margin, margin + 20, margin + 20);
    column->setSpacing(12);

    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 0, 0, 0);
    closeRow->addStretch(1);
    auto *close = new DialogCloseButton(40, [guard] {
        if (guard) guard->m_handle.close();
    }, DialogCard::kRadius, card);
    close->setObjectName(QStringLiteral("quickInputClose"));
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    auto *title = new QLabel(QStringLiteral("快捷短语管理"), card);
    title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    column->addWidget(title);

    auto *frame = new QWidget(card);
    frame->setObjectName(QStringLiteral("quickInputFrame"));
    frame->setFixedHeight(BookQuickInputDialog::kListFrameHeight);
    // A plain QWidget paints a style sheet border only with this attribute. The selector names the
    // frame, so the border is not inherited by the field and the list inside it.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("#quickInputFrame { border: 1px solid %1; border-radius: 6px; }")
                             .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
    auto *frameColumn = new QVBoxLayout(frame);
    // One pixel on each side keeps the children from covering the frame's border.
    frameColumn->setContentsMargins(1, 1, 1, 1);
    frameColumn->setSpacing(0);
    m_field = new QLineEdit(frame);
    m_field->setObjectName(QStringLiteral("quickInputEntry"));
    m_field->setFixedHeight(44);
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setPlaceholderText(QStringLiteral("请输入快捷短语内容，按回车添加"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; padding: 0 16px; background: transparent; color: %1; }")
                               .arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
    // New phrases are held to kEntryMaxLength (20); the edit dialog below works with
    // kEditMaxLength (40).
    BusinessTextInputFormatter::forController(m_field, BookQuickInputLogic::kEntryMaxLength,
                                              QString::fromLatin1(BookQuickInputLogic::kStorageKey));
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    frameColumn->addWidget(m_field);
    auto *separator = new QWidget(frame);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    separator->setPalette(separatorPalette);
    frameColumn->addWidget(separator);

    auto *scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    // The list keeps a plain reference to the logic, so it relies on the panel's shared pointer
    // for as long as it is in use.
    m_list = new QuickInputListWidget(*m_logic, [guard](qint64 key, QPoint windowPos) {
        if (guard) guard->showRowMenu(key, windowPos);
    }, holder);
    m_list->setObjectName(QStringLiteral("quickInputList"));
    holderColumn->addWidget(m_list);
    // Takes up the spare height, so a few rows stay at the top of the frame instead of being
    // spread over it.
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    // setWidget turns the background on: the card shows through instead.
    holder->setAutoFillBackground(false);
    frameColumn->addWidget(scroll, 1);
    column->addWidget(frame);

    // Makes room for the shadow on both sides of the card, which is itself kWidth wide.
    setFixedWidth(BookQuickInputDialog::kWidth + 2 * margin);
    m_logic->setOnRowsChanged([guard] {
        if (guard) guard->m_list->rowsChanged();
    });
    m_logic->listenForIdentityRepairs(this);
    m_field->setFocus(Qt::OtherFocusReason);
}

BookQuickInputPanel::~BookQuickInputPanel()
{
    // A task still running owns the logic and may change rows after this point; with the callback
    // cleared it no longer reaches for the panel. Closing then stops additions, edits, deletions
    // and finished drags that are still waiting for the queue.
    m_logic->setOnRowsChanged({});
    m_logic->close();
}

void BookQuickInputPanel::submit()
{
    // Taken before the field is cleared. Blank text is not filtered here; addText ignores it.
    const QString text = m_field->text();
    // Emptied first, also when the phrase is then refused.
    m_field->clear();
    core::spawnDetached(m_logic->addText(text), QStringLiteral("BookQuickInputDialog.add"));
}

// The entries remember the row's key and not its index, as a save or reload can shift rows while
// the menu is open.
void BookQuickInputPanel::showRowMenu(qint64 key, QPoint windowPos)
{
    QPointer<BookQuickInputPanel> guard(this);
    CustomPopoverMenu::showAtPoint({CustomPopoverMenuItem{.title = QStringLiteral("修改短语"),
                                                          .onTap =
                                                              [guard, key] {
                                                                  if (guard) guard->editRow(key);
                                                              }},
                                    CustomPopoverMenuItem{.title = QStringLiteral("删除短语"),
                                                          .color = ThemeUtil::errorColor(),
                                                          .onTap =
                                                              [guard, key] {
                                                                  if (guard) guard->deleteRow(key);
                                                              }}},
                                   this, windowPos);
}

void BookQuickInputPanel::editRow(qint64 key)
{
    // Stays empty when the row has gone since the menu opened. Confirming then changes nothing,
    // because modifyText finds no row with that key and keys are not reused.
    QString current;
    for (const auto &row : m_logic->rows())
        if (row.key == key) current = row.text;
    // The edit dialog must not keep the logic alive by itself: once the panel and its tasks are
    // gone, confirming does nothing.
    std::weak_ptr<BookQuickInputLogic> weak = m_logic;
    SingleFieldDialog{.title = QStringLiteral("修改快捷输入"),
                      .initialText = current,
                      .hintText = QStringLiteral("请输入快捷短语内容"),
                      .confirmText = QStringLiteral("确定"),
                      .maxLength = BookQuickInputLogic::kEditMaxLength,
                      .storageKey = QString::fromLatin1(BookQuickInputLogic::kStorageKey),
                      .forbidSpaces = false,
                      .allowEmpty = false,
                      .onConfirm =
                          [weak, key](const QString &text) {
                              if (auto logic = weak.lock())
                                  core::spawnDetached(logic->modifyText(key, text), QStringLiteral("BookQuickInputDialog.modify"));
                          },
                      .extraRefusal = quickInputSeparatorRefusal}
        .show();
}

// Deletes without asking for confirmation. The row disappears when the store has accepted the
// shorter list, not at the click.
void BookQuickInputPanel::deleteRow(qint64 key)
{
    core::spawnDetached(m_logic->deleteText(key), QStringLiteral("BookQuickInputDialog.delete"));
}
