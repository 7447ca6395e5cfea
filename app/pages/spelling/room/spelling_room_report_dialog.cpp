/*
 * Supplies the room-specific parts of a shared report form: its texts and reasons, the request
 * body and endpoint, and the look of its evidence buttons. The show call opens the view on the
 * dialog layer with just a room id. The view passes a setup to the base form, which calls back
 * through the overrides for whatever depends on the room.
 */
#include "pages/spelling/room/spelling_room_report_dialog.h"

#include "core/async.h"
#include "data/http/api.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/spelling/spelling_logic.h"
#include "widget/text_block.h"

#include <QPainter>
#include <QTextEdit>

#include <cmath>

namespace {

CircleReportForm::Setup roomReportSetup()
{
    return {
        .title = QStringLiteral("举报房间"),
        .heading = QStringLiteral("举报原因"),
        .reasons = SpellingRoomReportDialog::reasons(),
        .formatterKey = QStringLiteral("tb_room_report.reason"),
        .submitLabel = QStringLiteral("提交举报"),
        .missingReason = QStringLiteral("请填写举报原因"),
        .submitted = QStringLiteral("举报已提交"),
        .evidenceType = QString::fromLatin1(SpellingRoomReportDialog::kEvidenceType),
        .tag = QString::fromLatin1(SpellingRoomReportDialog::kTag),
        .workName = QStringLiteral("SpellingRoomReport"),
        .closeSize = 30,
        .toast = &SpellingLogic::toast,
    };
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------

const QList<SpellingRoomReportDialog::Reason> &SpellingRoomReportDialog::reasons()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Each entry pairs a code with the label for the user.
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
    // The id is captured by value because the builder may run after this call has returned. The
    // handle is not used here; the form gets the same tag through its setup.
    options.builder = [roomId](const DialogHandle &) -> QWidget * { return new SpellingRoomReportView(roomId); };
    options.alignment = Qt::AlignCenter;
    options.maskColor = QColor(0, 0, 0, 46); // black at 18 %
    options.tag = QString::fromLatin1(kTag);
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

void SpellingReportInlineButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    // The size is measured from text(), so the new label has to be set before this line.
    setFixedSize(sizeHint());
    update();
}

QSize SpellingReportInlineButton::sizeHint() const
{
    // Rounding up keeps a fractional text width from being cut: 52.3 becomes 53, and 12 for the
    // sides makes 65. The font must match the one in paintEvent.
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

SpellingRoomReportView::SpellingRoomReportView(qint64 roomId, QWidget *parent)
    : CircleReportForm(roomReportSetup(), parent), m_roomId(roomId)
{
    setObjectName(QStringLiteral("spellingRoomReportView"));
    // Called here and not from a base constructor, where virtual calls would not yet reach this
    // class's overrides. The description field is renamed only after it.
    build();
    descriptionField()->setObjectName(QStringLiteral("spellingRoomReportReason"));
}

SpellingRoomReportView::~SpellingRoomReportView() = default;

core::Json SpellingRoomReportView::reportBody(const QString &reason) const
{
    // The chosen reason's code and the written text travel as separate fields, and toStdString()
    // encodes both as UTF-8.
    return core::Json{{"roomId", m_roomId}, {"reasonType", selectedReason().toStdString()}, {"reason", reason.toStdString()}};
}

API SpellingRoomReportView::reportApi() const
{
    return API::submitRoomReport();
}

QAbstractButton *SpellingRoomReportView::makeEvidenceButton(const QString &label)
{
    return new SpellingReportInlineButton(label);
}

void SpellingRoomReportView::relabelEvidenceButton(QAbstractButton *button, const QString &label)
{
    // The cast is unchecked and holds only for buttons that makeEvidenceButton() created.
    static_cast<SpellingReportInlineButton *>(button)->setLabel(label);
}

// Recomputes all four buttons from the current flags, so it can run any number of times in any
// order. Submitting locks them all, while picking evidence locks only the pick button.
void SpellingRoomReportView::applied()
{
    pickButton()->setEnabled(!submitting() && !pickingEvidence());
    removeButton()->setEnabled(!submitting());
    cancelButton()->setEnabled(!submitting());
    submitButton()->setEnabled(!submitting());
}
