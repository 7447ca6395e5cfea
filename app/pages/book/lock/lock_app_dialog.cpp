/*
 * Builds a dialog in which the author picks one of two modes and types a number, and hands both on
 * as one `LockAppModel`. The widgets are made in a builder passed to `DialogLayer`, and their
 * handlers share the chosen mode through a shared pointer. Picking a mode updates that value, both
 * ticks and the field's hint. The button and Enter run the same handler, which asks `refusal`
 * about the text and then either shows a toast and leaves the dialog open, or closes it and passes
 * the model on.
 */
#include "pages/book/lock/lock_app_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/input_filter_validator.h"
#include "widget/mouse_hover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor kLockAppAccent = QColor::fromRgba(0xFF0099FF);
constexpr int kLockAppRowLabelWidth = 72;

// One check option: a box (ticked when chosen) and its label, the chosen one in the
// accent colour, the other in the disabled text colour.
class LockAppModeOption final : public QWidget {
public:
    LockAppModeOption(const QString &label, std::function<void()> onPick) : m_label(label), m_onPick(std::move(onPick))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        // The label's width rounded up, plus 24: `paintEvent` starts the text at 21, which leaves
        // 3 px spare. The two numbers have to change together.
        setFixedWidth(int(std::ceil(QFontMetricsF(ThemeUtil::uiFont(13)).horizontalAdvance(label))) + 24);
        setAccessibleName(label);
    }
    // Only stores and repaints. It does not call `onPick`, so the pick handler can set both
    // options without calling itself again.
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    bool isChosen() const { return m_chosen; }
    QString label() const { return m_label; }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_onPick) m_onPick();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_chosen ? kLockAppAccent : ThemeUtil::disabledTextColor();
        // A 14 px square, centred in height: in the fixed height of 28 it starts at y 7.
        const QRectF box(1, (height() - 14) / 2.0, 14, 14);
        if (m_chosen) {
            QPainterPath path;
            path.addRoundedRect(box, 3, 3);
            p.fillPath(path, colour);
            QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            // The tick's three points are measured from the box's corner, so they move with the
            // box but do not scale with its size.
            p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3.5, 7.2), box.topLeft() + QPointF(6.2, 10),
                                      box.topLeft() + QPointF(10.8, 4.4)}));
        } else {
            p.setPen(QPen(colour, 1.2));
            // Moved in by half the pen's 1.2 px, so the outline stays inside the square that the
            // ticked box fills.
            p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 3, 3);
        }
        p.setPen(colour);
        p.setFont(ThemeUtil::uiFont(13));
        // The box ends at x 15, which leaves a gap of 6 px before the text.
        p.drawText(QRectF(21, 0, width() - 21, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    QString m_label;
    std::function<void()> m_onPick;
    bool m_chosen = false;
};

QLabel *lockAppRowLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    label->setPalette(palette);
    // The same width for both row labels lines up the options and the field beside them.
    label->setFixedWidth(kLockAppRowLabelWidth);
    return label;
}

QString lockAppExplanationHtml()
{
    // The colours are written into the HTML because one phrase differs from the rest. They are
    // read when the text is built, so a later theme change does not reach a dialog already open.
    const QString normal = ThemeUtil::subtitleColor().name();
    const QString red = ThemeUtil::errorColor().name();
    // The percent sign in the line height stays as it is, since `arg` replaces only a percent sign
    // followed by a number.
    return QStringLiteral("<div style=\"color:%1; line-height:150%;\">当开启小黑屋后，码字界面将会被锁定，"
                          "<span style=\"color:%2;\">无法退出码字界面，无法打开电脑其他软件。</span>"
                          "只有完成设定的字数，或达到设定的时间，才会解除锁定。<br><br>"
                          "当设定的目标完成后将立即自动解锁，只有持续正常创作才会计入任务进度，"
                          "非正常输入、黏贴、闲置等不被计入任务进度。</div>")
        .arg(normal, red);
}

} // namespace

// The limits are spelled out here and in the messages of `refusal`, apart from the constants that
// are checked. A changed limit has to be changed in all of these places.
QString LockAppDialog::hintFor(LockAppType type)
{
    return type == LockAppType::time ? QStringLiteral("请输入目标，范围1-360分钟") : QStringLiteral("请输入目标，范围1-20000字");
}

std::optional<QString> LockAppDialog::refusal(LockAppType type, const QString &text)
{
    bool ok = false;
    // Fails for empty text, for text that is no whole number and for a number beyond 64 bits.
    // Reading 64 bits lets 3000000000 get the message about the range, not the one about a
    // malformed target.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return QStringLiteral("请输入合法的目标");
    // Both limits are included: 360 minutes passes, 0 and 361 are refused.
    if (type == LockAppType::time && (value < 1 || value > kMaxMinuteTarget)) return QStringLiteral("时长模式范围1-360分钟");
    if (type == LockAppType::wordCount && (value < 1 || value > kMaxWordTarget))
        return QStringLiteral("字数模式范围1-20000字");
    return std::nullopt;
}

DialogHandle LockAppDialog::show() const
{
    // The builder holds its own copy of the callback, so the dialog does not depend on this object
    // living on.
    const auto confirmed = onConfirm;
    auto builder = [confirmed](const DialogHandle &handle) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);

        auto *explanation = new QLabel(lockAppExplanationHtml());
        explanation->setObjectName(QStringLiteral("lockAppExplanation"));
        explanation->setTextFormat(Qt::RichText);
        explanation->setWordWrap(true);
        explanation->setFont(ThemeUtil::uiFont(13));
        explanation->setFixedWidth(StandardDialogFrame::kContentWidth);
        column->addWidget(explanation);

        // Shared, because the handlers that read and write the mode run long after the builder has
        // returned.
        auto mode = std::make_shared<LockAppType>(LockAppType::wordCount);
        auto *box = new CenteredSingleLineTextField({
            .hintText = hintFor(*mode),
            .fontSize = 13,
            .border = BoxBorder{ThemeUtil::containerSeparatorColor()},
            .focusedBorder = BoxBorder{kLockAppAccent},
            .textInputType = TextInputType::Number,
            .inputFormatters = {InputFilterValidator::digitsOnly()},
        });
        QLineEdit *edit = box->lineEdit();
        edit->setObjectName(QStringLiteral("lockAppTarget"));

        auto *modeRow = new QHBoxLayout;
        modeRow->setSpacing(12);
        modeRow->addWidget(lockAppRowLabel(QStringLiteral("小黑屋模式")));
        // The options need `pick` when they are made, and `pick` needs the options, so it gets a
        // shared list that is filled afterwards. The guarded pointers turn null when an option is
        // destroyed.
        auto options = std::make_shared<QList<QPointer<LockAppModeOption>>>();
        auto pick = [mode, options, edit = QPointer<QLineEdit>(edit)](LockAppType type) {
            *mode = type;
            // With the list not yet filled, only the mode and the hint change.
            if (options->size() == 2) {
                if ((*options)[0]) (*options)[0]->setChosen(type == LockAppType::wordCount);
                if ((*options)[1]) (*options)[1]->setChosen(type == LockAppType::time);
            }
            if (edit) edit->setPlaceholderText(hintFor(type));
        };
        auto *words = new LockAppModeOption(QStringLiteral("字数模式"), [pick] { pick(LockAppType::wordCount); });
        auto *minutes = new LockAppModeOption(QStringLiteral("时长模式"), [pick] { pick(LockAppType::time); });
        words->setObjectName(QStringLiteral("lockAppModeWordCount"));
        minutes->setObjectName(QStringLiteral("lockAppModeTime"));
        *options << words << minutes;
        // Has to come after the list is filled, or neither option would show as chosen at the
        // start.
        pick(LockAppType::wordCount);
        modeRow->addWidget(words);
        modeRow->addWidget(minutes);
        modeRow->addStretch(1);
        column->addLayout(modeRow);

        auto *targetRow = new QHBoxLayout;
        targetRow->setSpacing(12);
        targetRow->addWidget(lockAppRowLabel(QStringLiteral("小黑屋目标")));
        targetRow->addWidget(box, 1);
        column->addLayout(targetRow);

        // One closer for confirm, cancel and the frame's close, so that all of them see whether
        // the dialog is already closing.
        const DialogCloser finish = closeOnceThen(kTag, QStringLiteral("LockAppDialog"));
        QPointer<QLineEdit> field(edit);
        auto confirmPressed = [confirmed, finish, field, mode] {
            // A second Enter or click while the dialog closes ends here, so the choice is not
            // handed over twice.
            if (isClosing(finish) || !field) return;
            const QString text = field->text();
            if (auto message = refusal(*mode, text)) {
                // The toast runs on its own, as this handler cannot wait for it. The typed text
                // and the mode stay for another try.
                core::spawnDetached(HUDUtil::showToast(*message), QStringLiteral("LockAppDialog.toast"));
                return;
            }
            // `refusal` has accepted this same trimmed text, at most 20000, so it fits an `int`.
            // The model is a copy, because the field may be gone by the time the callback runs.
            const LockAppModel model{*mode, text.trimmed().toInt()};
            finish([confirmed, model] {
                if (confirmed) confirmed(model);
            });
        };
        // Enter in the target confirms, as the button does.
        QObject::connect(edit, &QLineEdit::returnPressed, edit, confirmPressed);
        auto closeOnly = [finish] { finish(nullptr); };
        auto *cancel = StandardDialogButton::cancel(closeOnly);
        auto *confirm = StandardDialogButton::confirm(confirmPressed, QStringLiteral("进入小黑屋"));
        cancel->setObjectName(QStringLiteral("lockAppCancel"));
        confirm->setObjectName(QStringLiteral("lockAppConfirm"));
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("请谨慎开启本功能"),
                                               .content = content,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = closeOnly});
        frame->setObjectName(QStringLiteral("lockAppDialog"));
        // The builder has not returned yet, so the field is not on screen and focus waits for the
        // next frame. The dialog may have closed by then, hence both checks.
        core::Scheduler::instance().nextFrame([field, handle] {
            if (field && handle.isOpen()) field->setFocus(Qt::OtherFocusReason);
        }, edit);
        return frame;
    };
    return DialogLayer::show({
        .builder = builder,
        .maskColor = QColor(0, 0, 0, 64), // black at 25 %
        .tag = kTag,
        .clickMaskDismiss = false,
    });
}
