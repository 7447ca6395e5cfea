/*
 * Shows what a correction check will cost and reports whether the user agreed. `confirm` opens the
 * dialog, suspends until it is closed and returns a flag that only the accept step sets, so every
 * other way of closing counts as a refusal. The confirm button and the Enter key share that accept
 * step. `CorrectionQuoteContent` builds the rows and notes once from the quote, and its two line
 * readers collect the texts back from the child widgets.
 */
#include "pages/book/correction/correction_quote_dialog.h"

#include "pages/book/correction/correction_detail_row.h"
#include "pages/book/correction/correction_formats.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

QLabel *noteLabel(const QString &text, bool muted, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // `noteLines` finds the notes by this name, so the two must stay equal.
    label->setObjectName(QStringLiteral("correctionQuoteNote"));
    label->setWordWrap(true);
    label->setFont(ThemeUtil::uiFont(CorrectionQuoteContent::kFontSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, muted ? ThemeUtil::mutedTextColor() : ThemeUtil::titleColor());
    label->setPalette(palette);
    return label;
}

// Enter confirms; the frame takes the focus when it is shown.
class QuoteFrame final : public StandardDialogFrame {
public:
    QuoteFrame(Params params, std::function<void()> onEnter)
        : StandardDialogFrame(std::move(params)), m_onEnter(std::move(onEnter))
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        StandardDialogFrame::showEvent(event);
        // Key presses go to the widget that has the focus; taking it here lets Enter work before
        // anything is clicked.
        setFocus(Qt::OtherFocusReason);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return is the main key and Enter the one on the number pad. Other keys go on to the base
        // frame.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            m_onEnter();
            return;
        }
        StandardDialogFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

CorrectionQuoteContent::CorrectionQuoteContent(const CorrectionQuoteEntity &quote, int width, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("correctionQuoteContent"));
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto chars = [](qint64 n) { return correctionNumber(n) + QStringLiteral(" 字符"); };
    const auto row = [&](const QString &label, const QString &value) {
        column->addWidget(new CorrectionDetailRow(label, value, kFontSize, false, std::nullopt, this));
    };
    row(QStringLiteral("检查字符"), chars(quote.actualChars));
    // Rows depend on how the quote splits. With 2500 characters, 1000 free and 1500 paid, all of
    // total, free, paid and price appear. Without free characters the paid row is dropped, and
    // without paid ones the price and the rounding note go too.
    if (quote.freeChars > 0) row(QStringLiteral("免费抵扣"), chars(quote.freeChars));
    if (quote.freeChars > 0 && quote.paidChars > 0) row(QStringLiteral("付费字符"), chars(quote.paidChars));
    if (quote.paidChars > 0)
        row(QStringLiteral("计费单价"), QString::number(quote.pricePer1000) + QStringLiteral(" 积分/千字符"));
    if (quote.paidChars > 0) column->addWidget(noteLabel(QStringLiteral("不足千字符按千字符计。"), true, this));
    // The amount is taken from the quote and not worked out from the price here; the note appears
    // even when it is zero.
    column->addWidget(noteLabel(
        QStringLiteral("本次将预占 ") + correctionNumber(quote.gold) + QStringLiteral(" 积分，失败退还。"), false, this));
    column->addWidget(noteLabel(QStringLiteral("正文变化后需重新检查。"), true, this));
}

QStringList CorrectionQuoteContent::detailLines() const
{
    QStringList lines;
    // `children()` keeps the order of creation, which here is the order on screen. `dynamic_cast`
    // is used because `CorrectionDetailRow` has no `Q_OBJECT`, which `qobject_cast` needs.
    for (QObject *child : children())
        if (auto *row = dynamic_cast<CorrectionDetailRow *>(child)) lines << row->label() + QStringLiteral("：") + row->value();
    return lines;
}

QStringList CorrectionQuoteContent::noteLines() const
{
    QStringList lines;
    for (auto *label : findChildren<QLabel *>(QStringLiteral("correctionQuoteNote"))) lines << label->text();
    return lines;
}

// The quote is taken by value so that the coroutine owns it while suspended; a reference could
// outlive the caller's object.
QCoro::Task<bool> CorrectionQuoteDialog::confirm(CorrectionQuoteEntity quote)
{
    const QString tag = QString::fromLatin1(kTag);
    // Shared between this coroutine and the dialog's accept step, so it stays valid whichever of
    // them ends first.
    auto confirmed = std::make_shared<bool>(false);
    auto builder = [quote, tag, confirmed](const DialogHandle &) -> QWidget * {
        const DialogCloser closer = closeOnceThen(tag, QStringLiteral("confirmCorrectionQuote"));
        const auto accept = [closer, confirmed] {
            // Once a cancel has begun to close the dialog, a late Enter or click must not turn the
            // answer into a yes.
            if (isClosing(closer)) return;
            *confirmed = true;
            // The flag is set before closing, because the waiting coroutine reads it as soon as
            // the dialog is closed.
            closer(nullptr);
        };
        // The standard cancel: a label on the page colour would not read in either theme.
        auto *cancel = StandardDialogButton::cancel([closer] { closer(nullptr); });
        cancel->setObjectName(QStringLiteral("correctionQuoteCancel"));
        auto *start = new StandardDialogButton(QStringLiteral("确认并开始"), &ThemeUtil::titleColor, accept);
        start->setObjectName(QStringLiteral("correctionQuoteConfirm"));
        auto *content = new CorrectionQuoteContent(quote, StandardDialogFrame::kContentWidth);
        auto *frame = new QuoteFrame({.title = QStringLiteral("确认本次检查"),
                                      .content = content,
                                      .cancelButton = cancel,
                                      .confirmButton = start,
                                      .onClose = [closer] { closer(nullptr); }},
                                     accept);
        frame->setObjectName(QStringLiteral("correctionQuoteDialog"));
        return frame;
    };
    // A click on the mask does not dismiss the dialog, so a stray click gives no answer.
    DialogHandle handle = DialogLayer::show({
        .builder = builder,
        .maskColor = ThemeUtil::nestedDialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = false,
    });
    QCoro::Task<> closing = handle.closed();
    co_await std::move(closing);
    // Read only after the wait; before it the flag would still be false.
    co_return *confirmed;
}
