/*
 * Builds the report dialog, keeps its choices and runs its two asynchronous jobs, picking a
 * picture and sending the report. A change of the choices or of the two busy flags is followed by
 * apply(), which derives texts, visibility and size from them. The jobs are free coroutines that
 * hold the content through a QPointer, so they can outlive a closed dialog and call back only
 * while it exists. A report uploads its picture first and posts the body afterwards; success
 * dismisses the dialog by its tag, failure clears the busy flag for another try.
 */
#include "pages/circle/widgets/circle_report_dialog.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/circle/dialogs/circle_post_detail_dialog.h"
#include "pages/circle/dialogs/circle_post_detail_parts.h"
#include "pages/circle/utils/circle_style.h"
#include "pages/circle/utils/report_evidence_upload_util.h"
#include "pages/circle/widgets/circle_dialog_kit.h"
#include "pages/circle/widgets/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

void reportToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleReportDialog"));
}

// The QPointer turns null when the dialog is destroyed during the pick, and the result is then
// dropped.
QCoro::Task<> runEvidencePick(QPointer<CircleReportDialogContent> content)
{
    QCoro::Task<std::optional<QString>> picking = ReportEvidenceUploadUtil::pickImage();
    const std::optional<QString> file = co_await std::move(picking);
    if (content) content->_pickFinished(file);
}

// Tag, body and picture arrive by value, since the dialog and its members may be gone after a
// co_await. The content is used solely to end the busy state.
QCoro::Task<> runReport(QPointer<CircleReportDialogContent> content, QString tag, core::Json body,
                        std::optional<QString> evidence)
{
    if (evidence) {
        QCoro::Task<std::optional<ReportEvidenceUploadResult>> uploading =
            ReportEvidenceUploadUtil::upload(*evidence, QStringLiteral("circle_report_evidence"));
        const std::optional<ReportEvidenceUploadResult> uploaded = co_await std::move(uploading);
        if (!uploaded) {
            // The upload step showed why; everything stays for another try.
            if (content) content->_submitFailed();
            co_return;
        }
        // The two keys join the body only after a successful upload. A report without a picture
        // goes out without them, and a failed upload sends no report.
        body["evidenceResourceId"] = uploaded->evidenceResourceId.toStdString();
        body["evidenceImageKey"] = uploaded->evidenceImageKey.toStdString();
    }
    std::optional<ResponseEntity> reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::submitCircleReport(), std::move(request));
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        // An account change ends the job without a toast; a dialog that is still open becomes
        // usable again.
        if (content) content->_submitFailed();
        co_return;
    }
    // Only 200 counts as success. The busy flag then stays set, so submit() remains blocked while
    // the dismissal runs.
    if (reply->status == 200) {
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleReportDialog.done"));
        reportToast(QStringLiteral("投诉已提交"));
        co_return;
    }
    if (content) content->_submitFailed();
    reportToast(reply->message);
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------

const QList<CircleReportDialog::Reason> &CircleReportDialog::reasons()
{
    // Built once, on the first call. The chips appear in this order, and submit() looks up the
    // label by its code.
    static const QList<Reason> list{
        {QStringLiteral("ad"), QStringLiteral("发布相关广告")},
        {QStringLiteral("violation"), QStringLiteral("违规内容，违法相关法律、法规")},
        {QStringLiteral("attack"), QStringLiteral("发布具有人身攻击的内容")},
        {QStringLiteral("infringement"), QStringLiteral("发布涉及侵权内容")},
        {QStringLiteral("other"), QStringLiteral("其他")},
    };
    return list;
}

DialogHandle CircleReportDialog::show() const
{
    // The builder gets a copy, so the content doesn't depend on the lifetime of the object show()
    // was called on.
    const CircleReportDialog options = *this;
    return DialogLayer::show({
        .builder = [options](const DialogHandle &) -> QWidget * { return new CircleReportDialogContent(options); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

// ---- a reason chip ---------------------------------------------------------------------

CircleReportReasonChip::CircleReportReasonChip(const QString &code, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_code(code)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Must follow setText(), because sizeHint() measures the text. A label changed later would not
    // resize the chip.
    setFixedSize(sizeHint());
}

void CircleReportReasonChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Clicks aren't blocked here; selectReason() ignores them while a report is being sent. No
// update() is needed, since apply() calls setSelected() just before, and the repaint scheduled
// there already sees the new flag.
void CircleReportReasonChip::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CircleReportReasonChip::sizeHint() const
{
    // The text width rounded up plus 14 pixels on either side: a text 51.3 wide gives 52 + 28 =
    // 80. The font has to be the one paintEvent() draws with, or the label would no longer fit.
    return QSize(int(std::ceil(TextBlock::advance(circle_detail::font(13, QFont::Medium), text()))) + 28, 32);
}

void CircleReportReasonChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fg = ThemeUtil::titleColor();
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::titleColor());
        fg = ThemeUtil::containerColor();
    } else {
        p.setPen(QPen(CircleStyle::borderColor(), 1));
        p.setBrush(m_hover && m_interactive ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    }
    // A radius of 16 is half the fixed height of 32, which makes the ends fully round.
    p.drawRoundedRect(box, 16, 16);
    p.setFont(circle_detail::font(13, QFont::Medium));
    p.setPen(fg);
    p.drawText(rect(), Qt::AlignCenter, text());
}

void CircleReportReasonChip::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CircleReportReasonChip::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// ---- the content -----------------------------------------------------------------------

CircleReportDialogContent::CircleReportDialogContent(CircleReportDialog options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    // Only the width of the result is used; the height follows the content through adjustSize() in
    // apply().
    setFixedWidth(CircleDialogKit::panelSize(420, 100000, 0.9, 0.9).width());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(12);
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 16, 16, 18);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(circle_detail::label(m_options.title, 16, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    m_close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"),
                                         m_options.detailLook ? 34 : 30);
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(circle_detail::label(QStringLiteral("投诉原因"), 13, QFont::Normal, CircleStyle::secondaryTextColor()));

    auto *chips = new CircleDetailWrap(8, 8);
    for (const CircleReportDialog::Reason &reason : CircleReportDialog::reasons()) {
        auto *chip = new CircleReportReasonChip(reason.code, reason.label);
        const QString code = reason.code;
        connect(chip, &QAbstractButton::clicked, this, [this, code] { selectReason(code); });
        chips->add(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);

    m_description = new QTextEdit;
    m_description->setAcceptRichText(false);
    m_description->setPlaceholderText(QStringLiteral("请填写具体原因"));
    m_description->setFixedHeight(88);
    m_description->setFont(circle_detail::font(13.5));
    m_description->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 8px; padding: 4px 6px; "
                                                "background: %2; color: %3; }")
                                     .arg(CircleStyle::borderColor().name(QColor::HexArgb), ThemeUtil::pageBgColor().name(),
                                          ThemeUtil::titleColor().name()));
    BusinessTextInputFormatter::forController(m_description, CircleReportDialog::kMaxReason,
                                              QStringLiteral("tb_circle_report.reason"));
    column->addWidget(m_description);

    auto *evidence = new QHBoxLayout;
    evidence->setSpacing(8);
    auto *icon = new CircleSvgIcon(QStringLiteral("assets/svgs/image.svg"), 18, CircleStyle::secondaryTextColor());
    icon->setFixedSize(18, 18);
    evidence->addWidget(icon);
    m_evidenceLabel = PlainTextLabel::create(QString(), circle_detail::font(13), CircleStyle::secondaryTextColor());
    evidence->addWidget(m_evidenceLabel, 1);
    // The text given here lasts only until apply() runs at the end of the constructor and picks
    // the one that fits the state.
    m_pick = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("选择"), [this] { pickEvidence(); });
    m_remove = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("移除"), [this] { removeEvidence(); });
    evidence->addWidget(m_pick);
    evidence->addWidget(m_remove);
    column->addLayout(evidence);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("取消"), [this] {
        if (!m_submitting) close();
    });
    m_submit = CirclePostDetailDialogContent::_dialogButton(QStringLiteral("提交投诉"), [this] { submit(); }, true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    // Lets the content itself take the focus, so that Return can reach keyPressEvent() without
    // going through the description.
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because it touches the chips, the description, the evidence label and the
    // buttons, which must all exist by now.
    apply();
}

CircleReportDialogContent::~CircleReportDialogContent() = default;

QString CircleReportDialogContent::evidenceText() const
{
    return m_evidence ? QStringLiteral("已选择证据图") : QStringLiteral("可选上传1张证据图");
}

// Brings the widgets in line with the fields; call it after changing m_selected, m_evidence,
// m_picking or m_submitting. It reads these fields without changing them, so an extra call does no
// harm.
void CircleReportDialogContent::apply()
{
    for (CircleReportReasonChip *chip : std::as_const(m_chips)) {
        chip->setSelected(chip->code() == m_selected);
        chip->setInteractive(!m_submitting);
    }
    // The text stays while another reason is chosen.
    m_description->setVisible(m_selected == QLatin1String("other"));
    m_evidenceLabel->setText(evidenceText());
    QPalette palette = m_evidenceLabel->palette();
    palette.setColor(QPalette::WindowText, m_evidence ? ThemeUtil::titleColor() : CircleStyle::secondaryTextColor());
    m_evidenceLabel->setPalette(palette);
    // An open pick wins over an earlier choice: with a picture already held, the button says 选择中
    // during a new pick and 更换 after it.
    const QString pickLabel = m_picking ? QStringLiteral("选择中") : m_evidence ? QStringLiteral("更换") : QStringLiteral("选择");
    m_pick->setText(pickLabel);
    m_pick->setAccessibleName(pickLabel);
    // The minimum follows the current text, so the row can't squeeze a longer label.
    m_pick->setMinimumWidth(m_pick->sizeHint().width());
    m_remove->setVisible(m_evidence.has_value());
    const QString submitLabel = m_submitting ? QStringLiteral("提交中") : QStringLiteral("提交投诉");
    m_submit->setText(submitLabel);
    m_submit->setAccessibleName(submitLabel);
    m_submit->setMinimumWidth(m_submit->sizeHint().width());
    // Showing or hiding the description changes the height needed, so the size is taken after
    // everything else is set.
    adjustSize();
}

void CircleReportDialogContent::selectReason(const QString &code)
{
    if (m_submitting) return;
    m_selected = code;
    apply();
    // Comes after apply(), which has made the field visible by then.
    if (code == QLatin1String("other")) m_description->setFocus(Qt::OtherFocusReason);
}

void CircleReportDialogContent::pickEvidence()
{
    if (m_submitting || m_picking) return;
    // Set before the job starts: a coroutine can run, and even finish, inside the call that starts
    // it. Set afterwards, the flag could overwrite the reset in _pickFinished() and block further
    // picks.
    m_picking = true;
    apply();
    core::spawnDetached(runEvidencePick(QPointer(this)), QStringLiteral("CircleReportDialog.pick"));
}

void CircleReportDialogContent::_pickFinished(std::optional<QString> file)
{
    m_picking = false;
    // A cancelled pick keeps the earlier choice.
    if (file) m_evidence = std::move(file);
    apply();
}

void CircleReportDialogContent::removeEvidence()
{
    if (m_submitting) return;
    m_evidence.reset();
    apply();
}

void CircleReportDialogContent::submit()
{
    if (m_submitting) return;
    // Trimmed first, so a description made of blanks alone is refused like an empty one.
    const QString description = m_description->toPlainText().trimmed();
    const bool other = m_selected == QLatin1String("other");
    if (other && description.isEmpty()) {
        reportToast(QStringLiteral("请填写投诉原因"));
        return;
    }
    QString label;
    for (const CircleReportDialog::Reason &reason : CircleReportDialog::reasons())
        if (reason.code == m_selected) label = reason.label;
    // The fixed reasons send their label as the text: "ad" goes out with 发布相关广告. Only "other"
    // sends the description, so text typed earlier and now hidden isn't sent with another reason.
    core::Json body{{"targetType", m_options.targetType.toStdString()},
                    {"targetId", m_options.targetId},
                    {"reasonType", m_selected.toStdString()},
                    {"reason", (other ? description : label).toStdString()}};
    // Raised before the job starts, which shuts out a second report from a double click or a
    // repeated Return.
    m_submitting = true;
    apply();
    core::spawnDetached(runReport(QPointer(this), m_options.tag, std::move(body), m_evidence),
                        QStringLiteral("CircleReportDialog.submit"));
}

// Common end of a failed attempt. Reason, description and picture stay untouched, so the next
// submit() can build the same report again.
void CircleReportDialogContent::_submitFailed()
{
    m_submitting = false;
    apply();
}

void CircleReportDialogContent::close()
{
    core::spawnDetached(DialogLayer::dismiss(m_options.tag), QStringLiteral("CircleReportDialog.close"));
}

void CircleReportDialogContent::keyPressEvent(QKeyEvent *event)
{
    // While the description has the focus, Return belongs to its text and must not send the
    // report. Other keys go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_description->hasFocus()) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}
