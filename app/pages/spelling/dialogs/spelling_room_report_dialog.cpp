/*
 * Lets the user report a spelling room from a modal dialog. The view keeps the chosen reason, an
 * optional evidence file and two busy flags, and apply() redraws the widgets after these change.
 * Picking a picture and sending the report run as detached coroutines that hold a QPointer to the
 * view, so either may outlive it. They report back through _pickFinished() and _submitFailed(); a
 * successful report closes the dialog by its tag instead. The fixed reason list supplies the
 * chips, the type sent and, for reasons other than "other", the text sent.
 */
#include "pages/spelling/dialogs/spelling_room_report_dialog.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/dialogs/circle_post_detail_dialog.h"
#include "pages/circle/dialogs/circle_post_detail_parts.h"
#include "pages/circle/utils/circle_style.h"
#include "pages/circle/utils/report_evidence_upload_util.h"
#include "pages/circle/widgets/circle_dialog_kit.h"
#include "pages/circle/widgets/circle_report_dialog.h"
#include "pages/circle/widgets/circle_svg_icon.h"
#include "pages/spelling/logics/spelling_logic.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The room screens' toasts (the controller's hook in tests), else the layer's.
void roomReportToast(const QString &message)
{
    // A failed reply may carry no message; nothing is shown for it then.
    if (message.isEmpty()) return;
    if (const auto &show = SpellingLogic::hooks().showToast) {
        show(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("SpellingRoomReport.toast"));
}

// A free coroutine with a by-value QPointer: the frame owns its arguments, and the pointer turns
// null if the dialog closes while the picker is still open. The result is then dropped.
QCoro::Task<> runRoomEvidencePick(QPointer<SpellingRoomReportView> view)
{
    const ReportEvidenceUploadUtil::ToastFn toast = roomReportToast;
    QCoro::Task<std::optional<QString>> picking = ReportEvidenceUploadUtil::pickImage(toast);
    const std::optional<QString> file = co_await std::move(picking);
    if (view) view->_pickFinished(file);
}

// Uploads the evidence first when there is any, since the report body must carry the ids the
// upload returns, then sends the report. Body and evidence are owned by the coroutine, so the work
// can finish without the view. The view is checked again after each await, because it may have
// gone in the meantime.
QCoro::Task<> runRoomReport(QPointer<SpellingRoomReportView> view, core::Json body, std::optional<QString> evidence)
{
    if (evidence) {
        // Every try uploads the picture again: a refused report leaves no resource to reuse.
        const ReportEvidenceUploadUtil::ToastFn toast = roomReportToast;
        QCoro::Task<std::optional<ReportEvidenceUploadResult>> uploading = ReportEvidenceUploadUtil::upload(
            *evidence, QString::fromLatin1(SpellingRoomReportDialog::kEvidenceType), toast);
        const std::optional<ReportEvidenceUploadResult> uploaded = co_await std::move(uploading);
        if (!uploaded) {
            // The upload said why; every choice stays for another try.
            if (view) view->_submitFailed();
            co_return;
        }
        // These two keys exist in the body just when a picture was uploaded; a report without
        // evidence leaves them out.
        body["evidenceResourceId"] = uploaded->evidenceResourceId.toStdString();
        body["evidenceImageKey"] = uploaded->evidenceImageKey.toStdString();
    }
    // Declared outside the try block and optional, because the reply is filled inside it and read
    // after it.
    std::optional<ResponseEntity> reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::submitRoomReport(), std::move(request));
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        // Another account now: nothing of this report is sent or said.
        if (view) view->_submitFailed();
        co_return;
    }
    // This path does not call _submitFailed(): m_submitting stays set, so the buttons stay
    // disabled while the dialog closes and no second report can start. Any other status re-enables
    // the form.
    if (reply->status == 200) {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingRoomReportDialog::kTag)),
                            QStringLiteral("SpellingRoomReport.done"));
        roomReportToast(QStringLiteral("举报已提交"));
        co_return;
    }
    // The form is usable again before the server's message appears, and the choices made are still
    // there.
    if (view) view->_submitFailed();
    roomReportToast(reply->message);
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------

const QList<SpellingRoomReportDialog::Reason> &SpellingRoomReportDialog::reasons()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order is the order of the chips. "name_remark" is also the view's starting
    // reason, and "other" is compared by its text in apply(), selectReason() and submit(), so
    // renaming either key means changing those places too.
    static const QList<Reason> list{
        {QStringLiteral("name_remark"), QStringLiteral("房间名或备注不当")},
        {QStringLiteral("ad"), QStringLiteral("广告引流")},
        {QStringLiteral("abuse"), QStringLiteral("辱骂攻击")},
        {QStringLiteral("cheat"), QStringLiteral("作弊刷字")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return list;
}

DialogHandle SpellingRoomReportDialog::show(qint64 roomId)
{
    DialogOptions options;
    // The lambda copies the room id, because the layer may call the builder through options that
    // have been moved away from this function.
    options.builder = [roomId](const DialogHandle &) -> QWidget * { return new SpellingRoomReportView(roomId); };
    options.alignment = Qt::AlignCenter;
    options.maskColor = QColor(0, 0, 0, 46); // black at 18 %
    options.tag = QString::fromLatin1(kTag);
    // Neither way of closing looks at the view's m_submitting, so the dialog can go away in the
    // middle of a report; the coroutines' null checks rely on being able to notice that.
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    return DialogLayer::show(std::move(options));
}

// ---- an inline button ------------------------------------------------------------------

SpellingReportInlineButton::SpellingReportInlineButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
}

// The size is fixed, so it has to be taken again with each new text: going from "选择" to "选择中"
// needs more width. setText() comes first because sizeHint() measures the current text.
void SpellingReportInlineButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    setFixedSize(sizeHint());
    update();
}

QSize SpellingReportInlineButton::sizeHint() const
{
    // The advance is rounded up so the text is not cut, and 12 extra pixels leave about 6 on each
    // side of the centred label. An advance of 26.3 gives 27 + 12 = 39 wide. The font must match
    // the one in paintEvent().
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(13, QFont::Medium), text()))) + 12, 26);
}

void SpellingReportInlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!isEnabled()) p.setOpacity(0.45);
    p.setFont(circle_detail::font(13, QFont::Medium));
    p.setPen(CircleStyle::actionColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the view --------------------------------------------------------------------------

SpellingRoomReportView::SpellingRoomReportView(qint64 roomId, QWidget *parent) : QWidget(parent), m_roomId(roomId)
{
    setObjectName(QStringLiteral("spellingRoomReportView"));
    // Just the width is used from this call; the height follows the content through adjustSize()
    // in apply().
    setFixedWidth(CircleDialogKit::panelSize(420, 100000, 0.9, 0.9).width());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(12);
    // The panel was created without a parent; adding it to the layout makes the view its parent,
    // which then deletes it. The other widgets here get their owner in the same way.
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 16, 16, 18);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(circle_detail::label(QStringLiteral("举报房间"), 16, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    m_close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), 30);
    // Unlike the cancel button, this one stays active during a submission.
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(circle_detail::label(QStringLiteral("举报原因"), 13, QFont::Normal, CircleStyle::secondaryTextColor()));

    auto *chips = new CircleDetailWrap(8, 8);
    for (const SpellingRoomReportDialog::Reason &reason : SpellingRoomReportDialog::reasons()) {
        auto *chip = new CircleReportReasonChip(reason.key, reason.label);
        // Copied into the lambda, so each chip hands its own key to selectReason().
        const QString key = reason.key;
        connect(chip, &QAbstractButton::clicked, this, [this, key] { selectReason(key); });
        chips->add(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);

    m_text = new QTextEdit;
    m_text->setObjectName(QStringLiteral("spellingRoomReportReason"));
    // Pasted text loses its formatting, in line with the plain text that submit() reads.
    m_text->setAcceptRichText(false);
    m_text->setPlaceholderText(QStringLiteral("请填写具体原因"));
    m_text->setFixedHeight(88);
    m_text->setFont(circle_detail::font(13.5));
    m_text->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 8px; padding: 4px 6px; "
                                         "background: %2; color: %3; }")
                              .arg(CircleStyle::borderColor().name(QColor::HexArgb), ThemeUtil::pageBgColor().name(),
                                   ThemeUtil::titleColor().name()));
    BusinessTextInputFormatter::forController(m_text, SpellingRoomReportDialog::kMaxReason,
                                              QStringLiteral("tb_room_report.reason"));
    column->addWidget(m_text);

    auto *evidence = new QHBoxLayout;
    evidence->setSpacing(8);
    auto *icon = new CircleSvgIcon(QStringLiteral("assets/svgs/image.svg"), 18, CircleStyle::secondaryTextColor());
    icon->setFixedSize(18, 18);
    evidence->addWidget(icon);
    // Created empty; apply() at the end of the constructor fills in the text and colour.
    m_evidenceLabel = PlainTextLabel::create(QString(), circle_detail::font(13), CircleStyle::secondaryTextColor());
    evidence->addWidget(m_evidenceLabel, 1);
    m_pick = new SpellingReportInlineButton(QStringLiteral("选择"));
    connect(m_pick, &QAbstractButton::clicked, this, [this] { pickEvidence(); });
    m_remove = new SpellingReportInlineButton(QStringLiteral("移除"));
    connect(m_remove, &QAbstractButton::clicked, this, [this] { removeEvidence(); });
    evidence->addWidget(m_pick);
    evidence->addWidget(m_remove);
    column->addLayout(evidence);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("取消"), [this] {
        // Repeats the check that apply() expresses by disabling the button, so a click during a
        // submission has no effect either way.
        if (!m_submitting) close();
    });
    m_submit = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("提交举报"), [this] { submit(); }, true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    // Lets the view itself hold the keyboard focus, so that Enter reaches keyPressEvent() when no
    // text is being edited.
    setFocusPolicy(Qt::StrongFocus);
    // Must stay last: apply() uses the chips, the text field, the labels and the buttons created
    // above without null checks.
    apply();
}

SpellingRoomReportView::~SpellingRoomReportView() = default;

QString SpellingRoomReportView::evidenceText() const
{
    return m_evidence ? QStringLiteral("已选择证据图") : QStringLiteral("可选上传1张证据图");
}

// Derives the look of the widgets from the reason, the evidence and the two flags, and changes
// none of them, so calling it again is harmless. Code that changes one of these fields has to call
// it afterwards, or the form shows the old state.
void SpellingRoomReportView::apply()
{
    for (CircleReportReasonChip *chip : std::as_const(m_chips)) {
        chip->setSelected(chip->code() == m_reason);
        chip->setInteractive(!m_submitting);
    }
    // The text stays while another reason is chosen.
    m_text->setVisible(m_reason == QLatin1String("other"));
    m_evidenceLabel->setText(evidenceText());
    QPalette palette = m_evidenceLabel->palette();
    palette.setColor(QPalette::WindowText, m_evidence ? ThemeUtil::titleColor() : CircleStyle::secondaryTextColor());
    m_evidenceLabel->setPalette(palette);
    // A running pick takes precedence over an existing picture: while a chosen picture is being
    // replaced the label is "选择中", and it becomes "更换" when the pick ends.
    m_pick->setLabel(m_picking ? QStringLiteral("选择中") : m_evidence ? QStringLiteral("更换") : QStringLiteral("选择"));
    m_pick->setEnabled(!m_submitting && !m_picking);
    m_remove->setVisible(m_evidence.has_value());
    m_remove->setEnabled(!m_submitting);
    m_cancel->setEnabled(!m_submitting);
    const QString submitLabel = m_submitting ? QStringLiteral("提交中") : QStringLiteral("提交举报");
    m_submit->setText(submitLabel);
    m_submit->setAccessibleName(submitLabel);
    // Measured after setText(), so the minimum width belongs to the new label.
    m_submit->setMinimumWidth(m_submit->sizeHint().width());
    m_submit->setEnabled(!m_submitting);
    // Comes after the visibility changes, because they change the height: the text field adds its
    // 88 pixels plus the column's spacing of 12, so choosing "other" makes the dialog 100 pixels
    // taller.
    adjustSize();
}

void SpellingRoomReportView::selectReason(const QString &key)
{
    if (m_submitting) return;
    // The key must be one from reasons(): submit() looks the label up by it, and a key it does not
    // find would send an empty reason.
    m_reason = key;
    apply();
    // Done after apply(), which has made the field visible by now, so the user can type straight
    // away.
    if (key == QLatin1String("other")) m_text->setFocus(Qt::OtherFocusReason);
}

void SpellingRoomReportView::pickEvidence()
{
    // One picker at a time, and none once a report is on its way.
    if (m_submitting || m_picking) return;
    m_picking = true;
    apply();
    core::spawnDetached(runRoomEvidencePick(QPointer(this)), QStringLiteral("SpellingRoomReport.pick"));
}

void SpellingRoomReportView::_pickFinished(std::optional<QString> file)
{
    // Cleared for a cancelled pick as well; otherwise pickEvidence() would refuse every later
    // attempt.
    m_picking = false;
    // A cancelled pick keeps the earlier choice.
    if (file) m_evidence = std::move(file);
    apply();
}

void SpellingRoomReportView::removeEvidence()
{
    if (m_submitting) return;
    m_evidence.reset();
    apply();
}

void SpellingRoomReportView::submit()
{
    if (m_submitting) return;
    // Trimmed before the check, so a text of spaces and line breaks counts as empty.
    const QString text = m_text->toPlainText().trimmed();
    const bool other = m_reason == QLatin1String("other");
    if (other && text.isEmpty()) {
        roomReportToast(QStringLiteral("请填写举报原因"));
        return;
    }
    QString label;
    for (const SpellingRoomReportDialog::Reason &reason : SpellingRoomReportDialog::reasons())
        if (reason.key == m_reason) label = reason.label;
    // The label stands in for the text unless "other" is chosen: "ad" sends "广告引流" even if the
    // hidden field still holds something, while "other" sends the trimmed text.
    core::Json body{{"roomId", m_roomId}, {"reasonType", m_reason.toStdString()}, {"reason", (other ? text : label).toStdString()}};
    // Set before the coroutine starts, so a second click or Enter returns at the guard above and
    // one submission sends one report.
    m_submitting = true;
    apply();
    // The evidence is copied into the coroutine, so later changes to m_evidence do not affect the
    // report being sent.
    core::spawnDetached(runRoomReport(QPointer(this), std::move(body), m_evidence), QStringLiteral("SpellingRoomReport.submit"));
}

void SpellingRoomReportView::_submitFailed()
{
    // The reason, the text and the evidence are left alone, so submit() can be called again with
    // the same choices.
    m_submitting = false;
    apply();
}

// Goes through the layer by tag instead of deleting the view. It does not check m_submitting;
// callers that must wait, such as the cancel button, check it themselves.
void SpellingRoomReportView::close()
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingRoomReportDialog::kTag)),
                        QStringLiteral("SpellingRoomReport.close"));
}

void SpellingRoomReportView::keyPressEvent(QKeyEvent *event)
{
    // Enter sends the report, except inside the text, where it starts a new line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_text->hasFocus()) {
        submit();
        return;
    }
    // Other keys take Qt's default path, on which an unhandled key travels on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}
