/*
 * Builds the shared pieces of the character dialogs: a filled button, a section heading, the frame
 * and a length-limited text field. The text field wraps either a one-line or a multi-line editor
 * and puts a row with a notice and a counter under it. Edits, focus changes and setText() lead to
 * refreshCounter(), which works the row out afresh from the editor's text, the limit and the
 * length the field opened with. Edits the formatter refuses go to showLimitNotice(), which raises
 * a toast instead. Code that needs the editor itself goes through editor() or text(), so the two
 * editor kinds stay hidden from callers.
 */
#include "widget/character/character_dialog_kit.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/text_block.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// --- CharacterDialogButton -----------------------------------------------------------

CharacterDialogButton::CharacterDialogButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_params(std::move(params))
{
    setText(m_params.text);
    setAccessibleName(m_params.text);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_params.width, 30);
    // The enabled state comes from whether a tap handler was given. It must be settled before the
    // next two statements, because the cursor and targetOpacity() both read it.
    setEnabled(bool(m_params.onTap));
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Taken straight from the target, so the button first appears at its resting opacity without a
    // fade.
    m_opacity = targetOpacity();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_params.onTap) m_params.onTap();
    });
}

QColor CharacterDialogButton::fillColor() const
{
    if (m_params.danger) return ThemeUtil::errorColor();
    return m_params.primary ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor();
}

// Disabled is tested before hovering, so the pointer over a disabled button does not change its
// look.
double CharacterDialogButton::targetOpacity() const
{
    if (!isEnabled()) return 0.45;
    return m_hovering ? 0.86 : 1.0;
}

// Fades from whatever opacity is drawn now to the target. If the pointer leaves while the button
// is at 0.93 on its way to 0.86, the new fade runs from 0.93 to 1.0 with no jump. The animation is
// made on first use, belongs to the button and is reused afterwards.
void CharacterDialogButton::animateOpacity()
{
    const double target = targetOpacity();
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(120);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
    }
    // start() does nothing on an animation that is still running, so it is stopped first to make
    // the new fade begin at its start value.
    m_animation->stop();
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->start();
}

void CharacterDialogButton::enterEvent(QEnterEvent *event)
{
    // The flag has to change before animateOpacity(), which gets its target from it.
    m_hovering = true;
    animateOpacity();
    QAbstractButton::enterEvent(event);
}

void CharacterDialogButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    animateOpacity();
    QAbstractButton::leaveEvent(event);
}

void CharacterDialogButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to the fill and the label alike, so both fade together.
    p.setOpacity(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, fillColor());
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::containerColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- CharacterDialogSectionTitle ----------------------------------------------------------

CharacterDialogSectionTitle::CharacterDialogSectionTitle(const QString &title, const QString &description,
                                                         QWidget *actions, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 15, 0, 10);
    layout->setSpacing(3);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(ThemeUtil::uiFont(12, QFont::Medium));
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    heading->setPalette(headingPalette);
    row->addWidget(heading);
    // The layout makes the actions widget a child of this title, which then owns it. Null leaves
    // the heading alone in its row.
    if (actions) row->addWidget(actions);
    // Takes up the spare width, so heading and actions stay together at the left.
    row->addStretch();
    layout->addLayout(row);
    // An empty description adds no label at all, so the title does not carry an empty line and its
    // spacing.
    if (!description.isEmpty()) {
        auto *text = new QLabel(description);
        text->setObjectName(QStringLiteral("sectionDescription"));
        text->setWordWrap(true);
        text->setFont(ThemeUtil::uiFont(10));
        QPalette textPalette = text->palette();
        textPalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        text->setPalette(textPalette);
        layout->addWidget(text);
    }
}

// --- CharacterDialogFrame ------------------------------------------------------------

StandardDialogFrame *CharacterDialogFrame::create(Params params)
{
    // The close handler outlives params, so it captures its own copy of the tag.
    const QString tag = params.tag;
    auto *frame = new StandardDialogFrame({.title = params.title,
                                           .content = params.body,
                                           .onClose = [tag] {
                                               // The handler cannot wait for the dismissal to
                                               // finish, so the task is started detached under a
                                               // name of its own.
                                               core::spawnDetached(DialogLayer::dismiss(tag),
                                                                   QStringLiteral("CharacterDialogFrame.close"));
                                           },
                                           .actions = params.actions,
                                           .windowFit = params.fit});
    frame->closeButton()->setObjectName(QStringLiteral("characterDialogClose"));
    return frame;
}

// --- CharacterTextField --------------------------------------------------------------

namespace {

// The field's ground: the placeholder colour at 20 % opacity.
QColor characterFieldGround()
{
    QColor ground = ThemeUtil::placeholderColor();
    // Scales the alpha the theme colour already has instead of replacing it: an alpha of 0.5
    // becomes 0.1, and an opaque colour becomes 0.2.
    ground.setAlphaF(ground.alphaF() * 0.2);
    return ground;
}

// A multi-line field that tells its owner about focus changes (the counter follows them).
class CharacterPlainTextEdit : public QPlainTextEdit {
public:
    // Set after construction, so it may still be empty when a focus event arrives; both handlers
    // check it.
    std::function<void()> onFocusChanged;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusInEvent(event);
        if (onFocusChanged) onFocusChanged();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        if (onFocusChanged) onFocusChanged();
    }
};

// Watches the single-line field's focus for the counter.
class CharacterFocusWatcher : public QObject {
public:
    // The callback is called without a check, so it must not be empty. The parent owns the
    // watcher.
    CharacterFocusWatcher(QObject *parent, std::function<void()> onChange) : QObject(parent), m_onChange(std::move(onChange)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt moves the focus before it sends either event, so a callback asking hasFocus() already
        // gets the new state. The event is only observed and still reaches the line edit.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) m_onChange();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

// A maxLines of 1 or less gives the one-line editor, anything larger the multi-line one; exactly
// one of m_single and m_multi is set from then on. The labels come after the editor because
// refreshCounter() tolerates their absence, while it could not read text without an editor.
CharacterTextField::CharacterTextField(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const std::optional<int> maxLength = m_params.limit.maxLength();
    if (m_params.maxLines <= 1) {
        m_single = new CenteredSingleLineTextField({.text = m_params.text,
                                                    .hintText = m_params.hintText,
                                                    .backgroundColor = characterFieldGround(),
                                                    .autofocus = m_params.autofocus,
                                                    .enabled = m_params.enabled,
                                                    .onChanged = [this](const QString &text) {
                                                        // The counter is brought up to date before the
                                                        // caller hears of the edit, so a handler that reads
                                                        // counterText() finds the new count.
                                                        refreshCounter();
                                                        if (m_params.onChanged) m_params.onChanged(text);
                                                    },
                                                    .onSubmitted = [this](const QString &text) {
                                                        if (m_params.onSubmitted) m_params.onSubmitted(text);
                                                    }});
        layout->addWidget(m_single);
        m_formatter = BusinessTextInputFormatter::forController(m_single->lineEdit(), maxLength);
        m_single->lineEdit()->installEventFilter(new CharacterFocusWatcher(this, [this] { refreshCounter(); }));
    } else {
        auto *multi = new CharacterPlainTextEdit;
        m_multi = multi;
        multi->setPlaceholderText(m_params.hintText);
        multi->setFont(ThemeUtil::uiFont(14));
        multi->setFrameShape(QFrame::NoFrame);
        multi->setEnabled(m_params.enabled);
        QPalette palette = multi->palette();
        palette.setColor(QPalette::Base, characterFieldGround());
        palette.setColor(QPalette::Text, ThemeUtil::titleColor());
        palette.setColor(QPalette::PlaceholderText, ThemeUtil::placeholderColor());
        multi->setPalette(palette);
        // Filled before textChanged is connected below, so the opening text is not reported
        // through onChanged.
        multi->setPlainText(m_params.text);
        // Line height 1.4 for what the author types and what was there.
        QTextCursor cursor(multi->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        cursor.mergeBlockFormat(spacing);
        const int lineHeight = int(std::ceil(QFontMetricsF(multi->font()).height() * 1.4));
        // With a font height of 20, a line counts as 28 pixels. A minLines of 3 then gives at
        // least 3 * 28 + 12 = 96 pixels, and a maxLines of 6 at most 180. The larger of the two
        // line counts is used for the maximum, so it cannot fall below the minimum.
        multi->setMinimumHeight(lineHeight * std::max(1, m_params.minLines) + 12);
        multi->setMaximumHeight(lineHeight * std::max(m_params.minLines, m_params.maxLines) + 12);
        multi->onFocusChanged = [this] { refreshCounter(); };
        connect(multi, &QPlainTextEdit::textChanged, this, [this] {
            refreshCounter();
            if (m_params.onChanged) m_params.onChanged(text());
        });
        layout->addWidget(multi);
        m_formatter = BusinessTextInputFormatter::forController(multi, maxLength);
    }
    m_formatter->setOnRefused([this](const TextEditingValue &kept) { showLimitNotice(kept.text); });

    m_counterRow = new QWidget;
    // The row keeps this height while its labels are empty, so the content below does not jump
    // when focus brings the counter up.
    m_counterRow->setMinimumHeight(kCounterMinHeight);
    m_counterRow->setVisible(m_params.showCounter);
    auto *row = new QHBoxLayout(m_counterRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("characterFieldNotice"));
    m_notice->setFont(ThemeUtil::uiFont(10));
    m_notice->setWordWrap(true);
    // Room for two lines of the wrapped notice.
    m_notice->setMaximumHeight(int(std::ceil(QFontMetricsF(m_notice->font()).height() * 2)));
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("characterFieldCounter"));
    m_counter->setFont(ThemeUtil::uiFont(11));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(m_notice, 1, Qt::AlignTop);
    row->addWidget(m_counter, 0, Qt::AlignTop);
    layout->addWidget(m_counterRow);

    // Must be known before the first refresh, which uses it to tell text that was too long from
    // the start from text that became so.
    m_initialLength = CharacterTextLimit::length(m_params.text);
    refreshCounter();
}

QWidget *CharacterTextField::editor() const
{
    // The two pointers have no common type of their own, so one is cast to QWidget for the
    // conditional to compile.
    return m_single ? static_cast<QWidget *>(m_single->lineEdit()) : m_multi;
}

// Reads the live editor. m_params.text keeps the opening text and does not follow edits.
QString CharacterTextField::text() const
{
    return m_single ? m_single->text() : m_multi->toPlainText();
}

void CharacterTextField::setText(const QString &value)
{
    if (m_single) {
        m_single->lineEdit()->setText(value);
    } else {
        m_multi->setPlainText(value);
    }
    // Filling the multi-line editor emits textChanged, which refreshes the counter against the old
    // opening length. The length is therefore replaced here and the counter worked out once more.
    m_initialLength = CharacterTextLimit::length(value);
    refreshCounter();
}

void CharacterTextField::focusField()
{
    // Focus goes to the inner editor, the same widget fieldHasFocus() asks about.
    editor()->setFocus(Qt::OtherFocusReason);
}

bool CharacterTextField::fieldHasFocus() const
{
    return editor()->hasFocus();
}

void CharacterTextField::showLimitNotice(const QString &kept)
{
    const qint64 now = core::Clock::instance().monotonicMs();
    // Limits the toasts while a key is held down. After one at 5000 ms, a refusal at 5999 is
    // silent and one at 6000 shows again. Silent refusals do not move the stored time, so they
    // cannot postpone the next toast.
    if (m_lastNoticeMs && now - *m_lastNoticeMs < kNoticeIntervalMs) return;
    m_lastNoticeMs = now;
    // Kept text above the limit means it was too long before this edit, so the author is told to
    // shorten it first. Text exactly at the limit gets the limit's ordinary message.
    const bool alreadyOver = CharacterTextLimit::length(kept) > m_params.limit.maxLength();
    const QString message = alreadyOver ? QStringLiteral("已有超长内容，请先缩短后再增加") : m_params.limit.message(m_params.label);
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CharacterTextField.notice"));
}

void CharacterTextField::refreshCounter()
{
    // The editor and its callbacks exist before the labels do; a call in between has nothing to
    // update.
    if (!m_counter) return;
    const int max = m_params.limit.maxLength();
    const qsizetype length = CharacterTextLimit::length(text());
    // Without focus the counter appears from 80 % of the limit: with a limit of 20, 15 characters
    // stay hidden and 16 show. Text over the limit therefore shows its notice even when the field
    // is not focused.
    const bool shown = m_params.showCounter && (fieldHasFocus() || length >= 0.8 * max);
    const bool over = length > max;
    // Too long is only a warning if the field was told to allow it and the text it opened with was
    // already over. With a limit of 20 and an opening length of 25, 22 characters give the warning
    // colour; had the field opened with 10, they would give the error colour.
    const bool mayKeep = over && m_params.keepOverLimitOriginal && m_initialLength > max;
    const QColor colour = !over ? ThemeUtil::mutedTextColor() : (mayKeep ? ThemeUtil::warningColor() : ThemeUtil::errorColor());
    m_counter->setText(shown ? QStringLiteral("%1/%2").arg(length).arg(max) : QString());
    m_notice->setText(shown && over ? (mayKeep ? QStringLiteral("已有超长内容，可保留或缩短") : QStringLiteral("超过上限，请缩短后保存"))
                                    : QString());
    // The colour is set even while both texts are empty, so counterColor() always matches the
    // current length.
    for (QLabel *label : {m_counter, m_notice}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

QString CharacterTextField::counterText() const
{
    return m_counter ? m_counter->text() : QString();
}

QString CharacterTextField::noticeText() const
{
    return m_notice ? m_notice->text() : QString();
}

QColor CharacterTextField::counterColor() const
{
    return m_counter ? m_counter->palette().color(QPalette::WindowText) : QColor();
}
