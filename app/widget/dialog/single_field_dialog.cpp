/*
 * Builds a dialog around one text field and turns a confirmed entry into a callback. show() lays
 * out the field, an optional counter and two buttons; inputFilters() shapes the text while it is
 * edited, and refusal() judges the trimmed text on confirming. A refusal becomes a toast and
 * leaves the dialog open; otherwise the closer dismisses it and then hands the trimmed text to
 * onConfirm. Confirm, Enter, cancel and the close icon share that closer, so the first of them
 * decides.
 */
#include "widget/dialog/single_field_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/title_input_rules.h"
#include "widget/hud_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/input_filter_validator.h"
#include "widget/text_block.h"
#include "widget/title_input_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

// The business text formatter of `field` for its limit and column, as one step of the
// field's filters: the field's validator slot holds the whole chain, so the formatter's
// own validator is consulted from inside it (the formatter keeps its other duties, such
// as input-method compositions).
TextInputFilter businessFormatterStep(QLineEdit *field, int maxLength, const QString &storageKey)
{
    BusinessTextInputFormatter::forController(field, maxLength, storageKey);
    QPointer<QValidator> formatter(const_cast<QValidator *>(field->validator()));
    // validate() edits `text` in place, so its verdict is ignored and the edited copy is the
    // result. The cursor is taken to be at the end. Once the formatter is destroyed, the step
    // passes the text through unchanged.
    return [formatter](const QString &, const QString &after) {
        if (!formatter) return after;
        QString text = after;
        int pos = int(text.size());
        formatter->validate(text, pos);
        return text;
    };
}


const QString kEmptyMessage = QStringLiteral("您还未输入任何内容");

// A one-line field 50 high with a bottom line; the hint is drawn smaller than the text.
class FieldEdit final : public QLineEdit {
public:
    explicit FieldEdit(const QString &hint) : m_hint(hint)
    {
        setFrame(false);
        // Drawn by this class; a sheet of its own keeps the base colour from filling it.
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        setFixedHeight(SingleFieldDialog::kFieldHeight);
        setFont(ThemeUtil::uiFont(14));
        setTextMargins(0, 0, 0, 0);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        applyColours();
        connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { applyColours(); });
    }
    // Also run on theme changes, because a palette stores colours rather than the getters behind
    // them. Active and Inactive are set alike so that the text keeps its colour when the window
    // loses focus.
    void applyColours()
    {
        QPalette pal = palette();
        for (auto g : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(g, QPalette::Text, ThemeUtil::titleColor());
            pal.setColor(g, QPalette::Base, Qt::transparent);
            pal.setColor(g, QPalette::Window, Qt::transparent);
        }
        setPalette(pal);
    }
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        QPainter p(this);
        // text() leaves out an unfinished composition, so without the preedit check the hint would
        // be drawn under the characters being composed.
        if (text().isEmpty() && !m_hint.isEmpty() && preeditEmpty()) {
            const TextBlock hint(m_hint, width(), {.font = ThemeUtil::uiFont(13), .maxLines = 1, .wrap = false});
            hint.paint(p, QRectF(2, (height() - hint.height()) / 2.0, width() - 2, hint.height()),
                       ThemeUtil::placeholderColor());
        }
        p.fillRect(QRectF(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
    }
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        // Stored before the base class handles the event, so whatever that triggers already sees
        // the current composition. An event without preedit text clears it.
        m_preedit = event->preeditString();
        QLineEdit::inputMethodEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter confirms (an input method's Enter commits its text and never gets here).
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && preeditEmpty() && onEnter) {
            event->accept();
            onEnter();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

public:
    std::function<void()> onEnter;

private:
    bool preeditEmpty() const { return m_preedit.isEmpty(); }
    QString m_hint;
    QString m_preedit;
};

class CounterLabel final : public QWidget {
public:
    explicit CounterLabel(QString text) : m_text(std::move(text))
    {
        setAccessibleName(m_text);
        refreshSize();
    }
    void setText(const QString &text)
    {
        if (text == m_text) return;
        m_text = text;
        setAccessibleName(text);
        refreshSize();
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(ThemeUtil::placeholderColor());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, m_text);
    }

private:
    void refreshSize()
    {
        // Must use the font that paintEvent uses. The advance is rounded up and given one spare
        // pixel: 24.3 becomes 26.
        setFixedSize(int(std::ceil(TextBlock::advance(ThemeUtil::uiFont(12), m_text))) + 1, SingleFieldDialog::kFieldHeight);
    }
    QString m_text;
};

} // namespace

// Not a pure query although it is const: it installs helpers on `field`. Call it once per field,
// before the finished chain takes the validator slot.
QList<TextInputFilter> SingleFieldDialog::inputFilters(QLineEdit *field) const
{
    QList<TextInputFilter> filters;
    if (!titleLabel.isEmpty() && maxLength > 0) {
        // Pasted lines become one line before any other filter sees them; a paste past
        // the limit is cut to it by the business text step, which says so.
        filters << [](const QString &, const QString &after) { return TitleInputRules::joinLines(after); };
        TitleInputField::install(field, {maxLength, storageKey, titleLabel});
    }
    // Spaces go before the business step counts: with a limit of 3, a pasted "a b c" can become
    // "abc" instead of losing its end to spaces that are dropped anyway.
    if (forbidSpaces) filters << InputFilterValidator::removeSpaces();
    if (maxLength != -1) filters << businessFormatterStep(field, maxLength, storageKey);
    if (keyboardType == TextInputType::Number) filters << InputFilterValidator::digitsOnly();
    // The pattern also matches unfinished input such as "12." and ".5", so a number can be typed
    // character by character; it has no place for a sign or a second point.
    if (keyboardType == TextInputType::Decimal) filters << InputFilterValidator::leadingMatch(QStringLiteral("\\d*\\.?\\d*"));
    return filters;
}

// Counts the text as typed, while refusal() measures it trimmed, so outer spaces can make the two
// disagree.
QString SingleFieldDialog::counterText(const QString &text) const
{
    return QStringLiteral("%1/%2").arg(BusinessText::length(text)).arg(maxLength);
}

// The first rule that objects gives the message: the column's limits, then emptiness, then the
// caller's rule. For "   " with no limit and allowEmpty off, the trimmed text is empty and
// kEmptyMessage is returned. With allowEmpty on, extraRefusal can receive an empty string.
std::optional<QString> SingleFieldDialog::refusal(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (maxLength > 0) {
        if (auto message = BusinessText::validate(trimmed, maxLength, QStringLiteral("内容"), storageKey, initialText))
            return message;
    }
    if (!allowEmpty && trimmed.isEmpty()) return kEmptyMessage;
    if (extraRefusal) return extraRefusal(trimmed);
    return std::nullopt;
}

DialogHandle SingleFieldDialog::show() const
{
    // The handlers outlive this call, and perhaps the object it was made on, so they work on a
    // copy.
    const SingleFieldDialog params = *this;
    auto builder = [params](const DialogHandle &handle) -> QWidget * {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *edit = new FieldEdit(params.hintText);
        edit->setObjectName(QStringLiteral("singleFieldEdit"));
        // Set while no filter is installed and no counter is connected, so it goes in as given;
        // the counter below reads its first value from the field.
        edit->setText(params.initialText);
        if (params.keyboardType == TextInputType::Number) edit->setInputMethodHints(Qt::ImhDigitsOnly);
        if (params.keyboardType == TextInputType::Decimal) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        InputFilterValidator::install(edit, params.inputFilters(edit));
        DesktopEditableTextContextMenu::install(edit);
        row->addWidget(edit, 1);
        if (params.maxLength != -1) {
            auto *counter = new CounterLabel(params.counterText(edit->text()));
            counter->setObjectName(QStringLiteral("singleFieldCounter"));
            QObject::connect(edit, &QLineEdit::textChanged, counter,
                             [counter, params](const QString &t) { counter->setText(params.counterText(t)); });
            row->addWidget(counter);
        }

        const DialogCloser finish = closeOnceThen(QString(), QStringLiteral("SingleFieldDialog"));
        QPointer<QLineEdit> field(edit);
        auto confirmPressed = [params, finish, field] {
            // While the dialog is closing, a further press is dropped here, before it can check
            // the text again and raise a toast.
            if (isClosing(finish) || !field) return;
            const QString text = field->text();
            if (auto message = params.refusal(text)) {
                core::spawnDetached(HUDUtil::showToast(*message), QStringLiteral("SingleFieldDialog.toast"));
                return;
            }
            const QString trimmed = text.trimmed();
            // Captures the text by value, because the field may be gone when this runs after the
            // closing.
            finish([cb = params.onConfirm, trimmed] {
                if (cb) cb(trimmed);
            });
        };
        auto closeOnly = [finish] { finish(nullptr); };
        auto *cancel = StandardDialogButton::cancel(closeOnly);
        auto *confirm = StandardDialogButton::confirm(confirmPressed, params.confirmText);
        cancel->setObjectName(QStringLiteral("singleFieldCancel"));
        confirm->setObjectName(QStringLiteral("singleFieldConfirm"));
        QPointer<QWidget> confirmButton(confirm);
        // Enter bypasses the button's own click handling, so its enabled state has to be checked
        // here.
        edit->onEnter = [confirmButton, confirmPressed] {
            if (confirmButton && confirmButton->isEnabled()) confirmPressed();
        };
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = content,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = closeOnly});
        frame->setObjectName(QStringLiteral("singleFieldDialog"));
        // The field takes the keys after the first frame.
        core::Scheduler::instance().nextFrame([field, handle] {
            if (field && handle.isOpen()) field->setFocus(Qt::OtherFocusReason);
        }, edit);
        return frame;
    };
    return DialogLayer::show({
        .builder = builder,
        .maskColor = ThemeUtil::dialogMaskColor(),
    });
}
