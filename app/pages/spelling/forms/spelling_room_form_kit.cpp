/*
 * Builds the rows, fields, links and pills of the room dialogs and sends their requests. A field
 * cleans what is typed and passes it to its callback, which is how text reaches the form.
 * startSending() guards a submit with the owner's busy flag, and sendForm() turns a refusal into a
 * toast, so its callers only have to handle an empty result. Some callbacks write through
 * references, so the values handed in must outlive the widgets.
 */
#include "pages/spelling/forms/spelling_room_form_kit.h"

#include "core/async.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/forms/spelling_room_form.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace spelling_room_form_kit {

namespace {

void styleField(QLineEdit *field, const QString &hint)
{
    field->setPlaceholderText(hint);
    field->setFont(ThemeUtil::uiFont(14));
    field->setFixedHeight(36);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border-radius:6px;padding:0 10px;}")
                             .arg(ThemeUtil::pageBgColor().name(), ThemeUtil::titleColor().name()));
}

// Drops spaces as they are typed, keeping the cursor where it was.
void dropSpaces(QLineEdit *field)
{
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString &text) {
        // Both the ASCII space and the full-width space U+3000 count. This return also ends the
        // round started by the emit at the bottom of the handler, whose text has no spaces left.
        if (!text.contains(QLatin1Char(' ')) && !text.contains(QChar(0x3000))) return;
        const int cursor = field->cursorPosition();
        // Only spaces left of the cursor shift it: a space typed between "ab" and "cd" puts the
        // cursor at 3, one space is removed, and the cursor goes back to 2.
        const int before = int(text.left(cursor).count(QLatin1Char(' ')) + text.left(cursor).count(QChar(0x3000)));
        QString cleaned = text;
        cleaned.remove(QLatin1Char(' ')).remove(QChar(0x3000));
        field->setText(cleaned);
        field->setCursorPosition(cursor - before);
        // setText() does not emit textEdited, so without this, listeners of that signal would be
        // left with the text that still has its spaces.
        emit field->textEdited(cleaned);
    });
}

class FormLink : public Tappable<QLabel> {
public:
    FormLink(const QString &text, std::function<void()> onTap) : Tappable<QLabel>(std::move(onTap))
    {
        setText(text);
        // Keeps markup in the text from being rendered.
        setTextFormat(Qt::PlainText);
        setFont(ThemeUtil::uiFont(13));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ThemeUtil::featuredColor());
        setPalette(p);
        setAccessibleName(text);
    }
};

// The arguments are plain values because the coroutine outlives the click that started it. An
// empty reply ends it without a message: sendForm() has already shown a refusal, and a changed
// session is dropped silently.
QCoro::Task<> runPreview(int target, int difficulty, bool dotted)
{
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendForm(API::previewChallengeRoom(), core::Json{{"target", target}, {"challengeDifficulty", difficulty}});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    CustomAlertDialog alert;
    alert.title = QStringLiteral("关卡配置");
    alert.content = spelling_room_form::challengePreviewText(reply->data, dotted);
    alert.cancelText = QStringLiteral("取消");
    alert.confirmText = QStringLiteral("知道了");
    alert.clickMaskDismiss = false;
    alert.show();
}

} // namespace

// The request is taken by value so that it lives in the coroutine while it waits. Only a changed
// session is caught here; another exception travels on to the awaiting coroutine.
QCoro::Task<std::optional<ResponseEntity>> sendForm(API api, core::Json body)
{
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(std::move(api), std::move(body));
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
    // Any status but 200 counts as a refusal, so a caller that gets a reply need not test the
    // status again.
    if (reply.status != 200) {
        SpellingLogic::toast(reply.message);
        co_return std::nullopt;
    }
    co_return reply;
}

// The layout makes `control` a child of the row. The row itself has no parent until the caller
// adds it to a layout.
QWidget *labelledRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *name = PlainTextLabel::create(label, ThemeUtil::uiFont(14), ThemeUtil::subtitleColor());
    name->setFixedWidth(76);
    layout->addWidget(name);
    layout->addWidget(control, 1);
    row->setMinimumHeight(40);
    return row;
}

QLineEdit *numberField(const QString &hint, int maxLength, std::function<void(const QString &)> onChanged)
{
    auto *field = new QLineEdit;
    styleField(field, hint);
    field->setMaxLength(maxLength);
    // textEdited fires for typing but not for setText(), so correcting the text does not call this
    // handler again. For the same reason a value filled in by code does not reach onChanged, and
    // its owner must already hold it.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, maxLength, onChanged](const QString &text) {
        const QString digits = spelling_room_form::digitsOnly(text, maxLength);
        if (digits != text) {
            // setText() moves the cursor to the end, so it is put back, but no further than the
            // shortened text: "12a" with the cursor at 3 becomes "12" with the cursor at 2.
            const int cursor = std::min<int>(field->cursorPosition(), int(digits.size()));
            field->setText(digits);
            field->setCursorPosition(cursor);
        }
        if (onChanged) onChanged(digits);
    });
    return field;
}

QLineEdit *textField(const QString &hint, std::function<void(const QString &)> onChanged)
{
    auto *field = new QLineEdit;
    styleField(field, hint);
    BusinessTextInputFormatter::forController(field, 15, QStringLiteral("tb_room.name"));
    dropSpaces(field);
    // Listens to textChanged, unlike numberField(), so onChanged also hears text set by code, such
    // as the cleaned text from dropSpaces().
    QObject::connect(field, &QLineEdit::textChanged, field, [onChanged](const QString &text) {
        if (onChanged) onChanged(text);
    });
    return field;
}

QWidget *link(const QString &text, std::function<void()> onTap)
{
    return new FormLink(text, std::move(onTap));
}

void previewChallenge(int target, int difficulty, bool dotted)
{
    // Tested before sending, so a target outside the list costs no request.
    if (!spelling_room_form::isChallengeTarget(target)) {
        SpellingLogic::toast(QStringLiteral("请先选择有效的闯关目标字数"));
        return;
    }
    core::spawnDetached(runPreview(target, difficulty, dotted), QStringLiteral("SpellingRoomForm.preview"));
}

DropdownField *difficultySelect(int &difficulty, std::function<double(const DropdownField *)> width,
                                std::function<void()> changed)
{
    // The list index is the difficulty code less one, both ways: code 2 opens the list at index 1,
    // and choosing index 3 stores 4. `width` and `changed` are called without a test, so neither
    // may be empty.
    return new DropdownField(QString(), [&difficulty, width, changed](DropdownField *field) {
        DropdownDialog{.anchorContext = field,
                       .selectedIndex = std::clamp(difficulty, 1, 4) - 1,
                       .width = width(field),
                       .items = spelling_room_form::difficultyItems(),
                       .onSelected = [&difficulty, changed](int chosen) {
                           if (chosen < 0 || chosen > 3) return;
                           difficulty = chosen + 1;
                           changed();
                       }}
            .show();
    });
}

RoomInfoFields addRoomInfoFields(QBoxLayout *layout, QString &name, QString &remark, QString &password)
{
    RoomInfoFields fields;
    fields.name = textField(QStringLiteral("默认显示用户名+房间"), [&name](const QString &text) { name = text; });
    layout->addWidget(labelledRow(QStringLiteral("房间名称"), fields.name));
    fields.remark = textField(QStringLiteral("随机备注(可选)"), [&remark](const QString &text) { remark = text; });
    layout->addWidget(labelledRow(QStringLiteral("拼字备注"), fields.remark));
    fields.password = numberField(QStringLiteral("6位数字(可选)"), 6, [&password](const QString &text) { password = text; });
    layout->addWidget(labelledRow(QStringLiteral("房间密码"), fields.password));
    return fields;
}

bool startSending(bool &busy, const std::optional<QString> &refusal)
{
    // A press during a running request is ignored without a toast, whatever the refusal says.
    // After a true result the caller must clear `busy` when the request fails, or no later press
    // gets through.
    if (busy) return false;
    if (refusal) {
        SpellingLogic::toast(*refusal);
        return false;
    }
    busy = true;
    return true;
}

} // namespace spelling_room_form_kit

SpellingFormPill::SpellingFormPill(const QString &text, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFont(ThemeUtil::uiFont(14));
    // A click only calls onTap; the pill does not select itself, so its owner has to call
    // setSelected().
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
}

void SpellingFormPill::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize SpellingFormPill::sizeHint() const
{
    // Leaves 16 pixels at each side of the text: a text 28 wide gives a pill of 60 by 34.
    return {fontMetrics().horizontalAdvance(text()) + 32, 34};
}

void SpellingFormPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. At a height of 34 the box
    // is 33 high and the radius 16.5, which makes both ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (m_selected) {
        p.fillPath(path, ThemeUtil::titleColor());
        p.setPen(ThemeUtil::containerColor());
    } else {
        p.fillPath(path, ThemeUtil::pageBgColor());
        p.setPen(ThemeUtil::subtitleColor());
    }
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
