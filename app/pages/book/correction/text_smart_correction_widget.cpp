/*
 * Builds and draws the correction panel from what the correction logic and its session report.
 * Each notification from the logic or the editor's appearance settings runs rebuild(), which keeps
 * the header, scroll area and tier selector and replaces the body below the selector with fresh
 * widgets. Data flows one way, from session to widgets; clicks go back through callbacks holding
 * weak pointers, and the resulting notification redraws the panel. Because a click may replace the
 * body it came from, the old body is deleted later, from the event loop.
 */
#include "pages/book/correction/text_smart_correction_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/correction/correction_session.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/correction/correction_detail_row.h"
#include "pages/book/correction/correction_formats.h"
#include "pages/book/correction/correction_tier_selector.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Shared by the header's left margin and the scrolling column's sides, so the title lines up with
// the content below it.
constexpr int kSide = 16;

// The colour goes in through the palette's WindowText role, which QLabel uses for its text, so no
// style sheet is needed. A label keeps the colour it was built with until someone sets another.
QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    PlainTextLabel::makePlain(label);
    label->setText(text);
    label->setFont(ThemeUtil::uiFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A label whose click runs an action (the suggestion's text).
class TapLabel final : public QLabel {
public:
    TapLabel(std::function<void()> tap, QWidget *parent) : QLabel(parent), m_tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the label does nothing, so a press can be abandoned by dragging away.
        // The action runs before the base handler, so it must not delete this label at once; a
        // rebuild keeps to that by using deleteLater().
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap) m_tap();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_tap;
};

// The widgets of type T under `root`, in creation order (the panel's classes have no
// meta-object of their own, so they are told apart by their type).
template<typename T>
QList<T *> childrenOfType(const QObject *root)
{
    // A null root gives an empty list, on which value(0) yields null; the panel's accessors rely
    // on this before a body exists. The search covers all descendants, not just direct children.
    QList<T *> found;
    if (!root) return found;
    for (QObject *child : root->findChildren<QObject *>())
        if (auto *typed = dynamic_cast<T *>(child)) found << typed;
    return found;
}

// Cuts `text` to about `budget` pixels (with an ellipsis) in `font`.
QString cut(const QString &text, const QFont &font, qreal budget)
{
    // The floor of 24 pixels keeps a tiny or negative budget from eliding the text to nothing.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(budget, 24));
}

} // namespace

// ---- buttons --------------------------------------------------------------------------------

CorrectionPanelButton::CorrectionPanelButton(Kind kind, const QString &label, std::function<void()> action,
                                             QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setAccessibleName(label);
    // Icon buttons take the keyboard focus by Tab but not by a click; the other kinds accept both.
    setFocusPolicy(kind == Kind::icon ? Qt::TabFocus : Qt::StrongFocus);
    // The handler reads m_action at click time, so setAction() can swap the action without
    // reconnecting.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may rebuild what holds this button.
        const std::function<void()> action = m_action;
        if (action) action();
    });
    // Going through setAction() also sets the enabled state and the cursor, so a button built with
    // an empty action starts out disabled.
    setAction(std::move(action));
}

void CorrectionPanelButton::setAction(std::function<void()> action)
{
    // An empty function is the way to disable the button: enabled state and cursor both follow
    // from it. Calling setEnabled() separately would break that link.
    m_action = std::move(action);
    setEnabled(bool(m_action));
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CorrectionPanelButton::setSpinning(bool spinning)
{
    // Repeated calls with the same value leave the running timer alone. m_spinning records the
    // wish to spin even when reduced motion means no timer starts, so the ring is still drawn,
    // just at a fixed angle.
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    // The id is reset to 0 along with the kill, so no later timer event can match it.
    if (m_spinTimer) killTimer(std::exchange(m_spinTimer, 0));
    // The spinner stands still while motion is to be reduced.
    if (spinning && !MotionPreferences::disableAnimations() && !MotionPreferences::accessibleNavigation())
        m_spinTimer = startTimer(16);
    update();
}

void CorrectionPanelButton::timerEvent(QTimerEvent *event)
{
    // QAbstractButton runs timers of its own, so events with a foreign id must reach the base
    // class.
    if (event->timerId() != m_spinTimer) return QAbstractButton::timerEvent(event);
    // Eight degrees per 16 ms tick makes a full turn in 45 ticks, about 0.7 seconds. The phase is
    // not reset between spins.
    m_phase = (m_phase + 8) % 360;
    update();
}

QSize CorrectionPanelButton::sizeHint() const
{
    // These sizes and this weight must match the fonts set in paintEvent(), or the measured width
    // no longer fits the drawn label.
    const QFont font = ThemeUtil::uiFont(m_kind == Kind::text ? 12 : 13, QFont::Medium);
    const int textWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text())));
    switch (m_kind) {
    case Kind::icon:
        return {28, 28};
    case Kind::filled:
    case Kind::outlined:
        // A label 50 pixels wide gives 82 and is raised to 96; one of 80 gives 112. The height of
        // 34 is twice the corner radius of 17 used in painting, which makes the ends fully round.
        return {std::max(96, textWidth + 32), 34};
    case Kind::text:
        return {textWidth + 8, 24};
    }
    return {};
}

void CorrectionPanelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on pixel centres, so it stays sharp and is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (m_kind) {
    case Kind::icon: {
        if (m_spinning) {
            p.setPen(QPen(ThemeUtil::mutedTextColor(), 2, Qt::SolidLine, Qt::RoundCap));
            const QRectF ring = QRectF(rect()).adjusted(8, 8, -8, -8);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated phase
            // therefore turns the ring clockwise, and 270 * 16 leaves a quarter of it open. At the
            // hinted 28 by 28 the ring is 12 pixels across.
            p.drawArc(ring, -m_phase * 16, 270 * 16);
            return;
        }
        const QPixmap icon = SvgAssetWidget::render(m_icon, 16, ThemeUtil::titleColor(), devicePixelRatioF());
        // The pixmap's height is in device pixels, so it is divided by the ratio before centring:
        // 32 pixels at ratio 2 count as 16, giving an offset of 6 in a 28-pixel button.
        p.drawPixmap(QPointF((width() - 16) / 2.0, (height() - icon.height() / icon.devicePixelRatioF()) / 2.0), icon);
        return;
    }
    case Kind::filled:
        p.setPen(Qt::NoPen);
        // This kind has a distinct disabled look because the start button stays visible while it
        // has no action. The outlined and text kinds paint the same either way.
        p.setBrush(isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::containerSeparatorColor());
        p.drawRoundedRect(box, 17, 17);
        p.setPen(isEnabled() ? ThemeUtil::containerColor() : ThemeUtil::disabledTextColor());
        p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
        p.drawText(box, Qt::AlignCenter, text());
        return;
    case Kind::outlined:
        p.setPen(QPen(ThemeUtil::titleColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 17, 17);
        p.setPen(ThemeUtil::titleColor());
        p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
        p.drawText(box, Qt::AlignCenter, text());
        return;
    case Kind::text:
        // Without setTextColor() the colour is an invalid QColor, and the title colour stands in.
        p.setPen(m_textColor.isValid() ? m_textColor : ThemeUtil::titleColor());
        p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
        p.drawText(box, Qt::AlignCenter, text());
        return;
    }
}

// ---- header, actions, status, summary -------------------------------------------------------

CorrectionPanelHeader::CorrectionPanelHeader(bool loading, std::function<void()> refresh, std::function<void()> close,
                                             QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSide, 0, 10, 0);
    row->setSpacing(4);
    m_title = plainLabel(QStringLiteral("智能纠错"), 15, ThemeUtil::titleColor(), this, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("correctionPanelTitle"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The Ignored policy discards the label's size hint, so this minimum is what keeps the whole
    // title visible. The two extra pixels cover the fraction lost when the width becomes an int.
    m_title->setMinimumWidth(QFontMetricsF(m_title->font()).horizontalAdvance(QStringLiteral("智能纠错")) + 2);
    // Created without an action; setLoading() below supplies it, or withholds it while loading.
    m_refresh = new CorrectionPanelButton(CorrectionPanelButton::Kind::icon, QStringLiteral("刷新纠错信息"), {}, this);
    m_refresh->setIcon(QStringLiteral("assets/svgs/arrow_circle_double.svg"));
    m_refreshAction = std::move(refresh);
    m_close = new CorrectionPanelButton(CorrectionPanelButton::Kind::icon, QStringLiteral("收起纠错"), std::move(close), this);
    m_close->setIcon(QStringLiteral("assets/svgs/close.svg"));
    row->addWidget(m_title);
    row->addWidget(m_refresh);
    row->addStretch(1);
    row->addWidget(m_close);
    // Set to the opposite first, so that setLoading() does not return early and the refresh button
    // gets its initial action and spin state.
    m_loading = !loading;
    setLoading(loading);
}

void CorrectionPanelHeader::setLoading(bool loading)
{
    if (loading == m_loading) return;
    m_loading = loading;
    // The empty function disables the button while loading; m_refreshAction keeps the real one so
    // it can be put back afterwards.
    m_refresh->setAction(loading ? std::function<void()>() : m_refreshAction);
    m_refresh->setSpinning(loading);
    m_refresh->setAccessibleDescription(loading ? QStringLiteral("正在刷新") : QString());
}

CorrectionPanelActions::CorrectionPanelActions(const QString &startLabel, std::function<void()> start,
                                               std::function<void()> cancel, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addStretch(1);
    // An empty start action still gives a button, shown disabled with its label, whereas an empty
    // cancel action gives no button at all and leaves m_cancel null.
    m_start = new CorrectionPanelButton(CorrectionPanelButton::Kind::filled, startLabel, std::move(start), this);
    m_start->setObjectName(QStringLiteral("correctionStart"));
    row->addWidget(m_start);
    if (cancel) {
        m_cancel = new CorrectionPanelButton(CorrectionPanelButton::Kind::outlined, QStringLiteral("取消排队"),
                                             std::move(cancel), this);
        m_cancel->setObjectName(QStringLiteral("correctionCancelQueue"));
        row->addWidget(m_cancel);
    }
    row->addStretch(1);
}

CorrectionStatusMessage::CorrectionStatusMessage(const QString &text, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (!text.isEmpty()) {
        auto *label = plainLabel(text, 13, ThemeUtil::titleColor(), this);
        label->setObjectName(QStringLiteral("correctionStatusText"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (!detail.isEmpty()) {
        auto *label = plainLabel(detail, 12, ThemeUtil::mutedTextColor(), this);
        label->setObjectName(QStringLiteral("correctionStatusDetail"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Nothing to say: no room taken.
    setVisible(!text.isEmpty() || !detail.isEmpty());
}

CorrectionCheckSummary::CorrectionCheckSummary(qint64 characters, const std::optional<CorrectionTierEntity> &tier,
                                               std::optional<qint64> balance, bool balanceLoading, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const auto row = [&](const QString &label, const QString &value, bool muted,
                         const std::optional<QString> &accessible = std::nullopt) {
        column->addWidget(new CorrectionDetailRow(label, value, 12, muted, accessible, this));
    };
    row(QStringLiteral("检查字符"), correctionNumber(characters) + QStringLiteral(" 字符"), false);
    if (tier) row(QStringLiteral("计费单价"), correctionTierPrice(*tier), false);
    // Loading takes precedence over a known balance, so an old figure is not shown during an
    // update. A missing balance gets its own muted text and is not displayed as zero.
    if (balanceLoading) row(QStringLiteral("积分余额"), QStringLiteral("更新中"), true);
    else if (!balance) row(QStringLiteral("积分余额"), QStringLiteral("暂未获取"), true);
    else row(QStringLiteral("积分余额"), correctionNumber(*balance), false);
    // The free quota appears only for a tier that has one. With 1200 of 5000 left, the accessible
    // text spells out remaining and total in words, since a bare slash reads poorly aloud.
    if (tier && tier->totalFreeChars > 0)
        row(QStringLiteral("今日免费"),
            correctionNumber(tier->remainingFreeChars) + QStringLiteral("/") + correctionNumber(tier->totalFreeChars)
                + QStringLiteral(" 字符"),
            false,
            QStringLiteral("今日免费额度剩余 ") + QString::number(tier->remainingFreeChars) + QStringLiteral("，共 ")
                + QString::number(tier->totalFreeChars) + QStringLiteral(" 字符"));
}

// ---- a suggestion ---------------------------------------------------------------------------

bool CorrectionEditRow::isDeletion(const CorrectionEditEntity &edit)
{
    return !edit.original.isEmpty() && edit.replacement.isEmpty();
}

bool CorrectionEditRow::isInsertion(const CorrectionEditEntity &edit)
{
    // Both conditions count: an edit with an empty original but a non-empty range is neither
    // insertion nor deletion. Its row still says "插入", but without the accent colour and the hint.
    return edit.original.isEmpty() && edit.start == edit.end;
}

CorrectionEditRow::CorrectionEditRow(const CorrectionEditEntity &edit, bool current, std::function<void()> tap,
                                     std::function<void()> ignore, std::function<void()> accept, QWidget *parent)
    : QWidget(parent), m_edit(edit)
{
    setObjectName(QStringLiteral("correctionEditRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 8, 8);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);

    auto *text = new TapLabel(std::move(tap), this);
    // Kept as a plain QLabel because TapLabel is known only inside this source file.
    m_text = text;
    text->setObjectName(QStringLiteral("correctionEditText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    const QFont font = ThemeUtil::uiFont(13);
    text->setFont(font);
    // At most three lines: each side gets its share of the room before it is cut.
    const qreal budget = 180.0 * kMaxLines / 2;
    // An empty side is replaced by a word, so the arrow has text on both ends. With kMaxLines at 3
    // the budget is 270 pixels a side. Cutting comes before HTML escaping, since cutting
    // afterwards could split an entity such as &lt;.
    const QString first = edit.original.isEmpty() ? QStringLiteral("插入") : cut(edit.original, font, budget);
    const QString third = edit.replacement.isEmpty() ? QStringLiteral("删除") : cut(edit.replacement, font, budget);
    // The label renders rich text, so manuscript text has to be escaped or its angle brackets
    // would be taken for markup.
    QString firstHtml = first.toHtmlEscaped();
    if (isDeletion(edit))
        firstHtml = QStringLiteral("<span style=\"color:%1; text-decoration:line-through;\">%2</span>")
                        .arg(ThemeUtil::errorColor().name(), firstHtml);
    else
        firstHtml = QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(ThemeUtil::titleColor().name(), firstHtml);
    const QColor thirdColor = isInsertion(edit) ? QColor::fromRgba(kAccent) : ThemeUtil::titleColor();
    // Colour and text go into one arg() call, which fills both places in a single pass. With
    // chained calls, a "%1" or "%2" in the author's text could itself be replaced.
    text->setText(firstHtml
                  + QStringLiteral("<span style=\"color:%1;\"> → </span>").arg(ThemeUtil::mutedTextColor().name())
                  + QStringLiteral("<span style=\"color:%1; font-weight:600;\">%2</span>")
                        .arg(thirdColor.name(), third.toHtmlEscaped()));
    // Screen readers get the plain wording, without markup and cut like the visible text.
    text->setAccessibleName(first + QStringLiteral(" → ") + third);
    // Wrapping can need more lines than the pixel budget suggests, so the height is capped as
    // well: a line spacing of 17.5 gives 52.5, rounded up to 53, plus 2.
    text->setMaximumHeight(int(std::ceil(QFontMetricsF(font).lineSpacing() * kMaxLines)) + 2);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1);

    m_ignore = new CorrectionPanelButton(CorrectionPanelButton::Kind::text, QStringLiteral("忽略"), std::move(ignore), this);
    m_ignore->setTextColor(ThemeUtil::subtitleColor());
    m_accept = new CorrectionPanelButton(CorrectionPanelButton::Kind::text, QStringLiteral("采纳"), std::move(accept), this);
    m_accept->setTextColor(QColor::fromRgba(kAccent));
    // Aligned to the top so both actions stay beside the first line when the text wraps.
    row->addWidget(m_ignore, 0, Qt::AlignTop);
    row->addWidget(m_accept, 0, Qt::AlignTop);

    if (current && isInsertion(edit)) {
        m_hint = plainLabel(QStringLiteral("在正文蓝色竖线处插入"), 12, ThemeUtil::mutedTextColor(), this);
        m_hint->setObjectName(QStringLiteral("correctionInsertionHint"));
        column->addWidget(m_hint);
    }
    if (current) {
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        // The selector names the row itself, so the background is not handed down to its labels
        // and buttons.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#correctionEditRow { background: %1; border-radius: 8px; }")
                          .arg(ThemeUtil::pageBgColor().name()));
    }
}

// ---- the panel ------------------------------------------------------------------------------

TextSmartCorrectionWidget::TextSmartCorrectionWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TextSmartCorrectionWidget"));
    // Without a registered logic the panel still works as an empty shell: a header and a scroll
    // area with no selector and no body.
    m_logic = Get::isRegistered<TextSmartCorrectionLogic>() ? Get::find<TextSmartCorrectionLogic>() : nullptr;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("correctionPanelContent"));
    inner->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QVBoxLayout(inner);
    m_content->setContentsMargins(kSide, 4, kSide, 16);
    m_content->setSpacing(12);
    if (m_logic) {
        // The selector sits beside the body, not in it, so rebuilds leave it and its state in
        // place.
        m_selector = new CorrectionTierSelector(m_logic->sessionPtr(), inner);
        m_content->addWidget(m_selector);
    }
    m_content->addStretch(1);
    m_scroll->setWidget(inner);

    if (m_logic) {
        // The guard turns null once the widget is destroyed, so a notification arriving after that
        // does nothing.
        QPointer<TextSmartCorrectionWidget> guard(this);
        m_subscription = m_logic->listen([guard] {
            if (guard) guard->rebuild();
        });
    }
    if (Get::isRegistered<EditorConfigLogic>())
        m_configConnection = QObject::connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this,
                                              [this] { rebuild(); });
    rebuild();
}

TextSmartCorrectionWidget::~TextSmartCorrectionWidget()
{
    // Qt would drop this connection by itself only in the QObject destructor, after this class's
    // members are gone; cutting it here rules out a rebuild() in between. Disconnecting a
    // connection that was never made is harmless.
    QObject::disconnect(m_configConnection);
}

void TextSmartCorrectionWidget::rebuild()
{
    ++m_rebuilds;
    // The callbacks below capture this weak pointer, so a button does not extend the logic's life,
    // and a click after the logic is gone does nothing.
    std::weak_ptr<TextSmartCorrectionLogic> weak = m_logic;
    const bool loading = m_logic && (m_logic->refreshingAll() || m_logic->session().loadingCatalog()
                                     || m_logic->session().loadingBalance());
    // Made once and then reused, so the refresh button keeps its spin phase and focus across
    // rebuilds. The scroll area joins the column here too, since it has to come after the header.
    if (!m_header) {
        m_header = new CorrectionPanelHeader(
            loading,
            [weak] {
                if (auto logic = weak.lock())
                    core::spawnDetached(logic->refreshCorrection(), QStringLiteral("TextSmartCorrectionWidget.refresh"));
            },
            [weak] {
                if (auto logic = weak.lock()) logic->closeTextSmartCorrectionPanel();
            },
            this);
        m_column->addWidget(m_header);
        m_column->addWidget(m_scroll, 1);
    }
    m_header->setLoading(loading);

    // The rebuild may have been started by a button inside this body, whose handler is still
    // running, so the body is taken out and hidden now but deleted later. The accessors search
    // m_body and so do not see the outgoing widgets.
    if (m_body) {
        m_content->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    if (!m_logic) return;
    CorrectionSession &session = m_logic->session();
    auto *body = new QWidget(m_scroll->widget());
    body->setObjectName(QStringLiteral("correctionPanelBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    std::optional<CorrectionTierEntity> tier;
    // No selected tier is a normal case: the summary then leaves out the price and the free quota.
    if (const CorrectionTierEntity *selected = session.selectedTier()) tier = *selected;
    column->addWidget(new CorrectionCheckSummary(session.actualChars(), tier, session.balance(), session.loadingBalance(), body));

    // Left empty when the session cannot start, which shows the start button disabled.
    std::function<void()> start;
    if (session.canStart())
        start = [weak] {
            if (auto logic = weak.lock()) logic->onClickCheckBtn();
        };
    std::function<void()> cancel;
    if (session.canCancel()) {
        // Cancelling goes to the session directly, so this callback holds the session weakly
        // instead of the logic.
        std::weak_ptr<CorrectionSession> weakSession = m_logic->sessionPtr();
        cancel = [weakSession] {
            if (auto s = weakSession.lock())
                core::spawnDetached(s->cancel(true), QStringLiteral("TextSmartCorrectionWidget.cancel"));
        };
    }
    column->addWidget(new CorrectionPanelActions(session.startButtonText(), start, cancel, body));
    column->addWidget(new CorrectionStatusMessage(session.statusText(), session.statusDetail(), body));

    const QList<CorrectionEditEntity> edits = m_logic->correctedFragmentList();
    if (session.resultValid() && !session.edits().isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *all = new CorrectionPanelButton(CorrectionPanelButton::Kind::text, QStringLiteral("采纳全部"),
                                              [weak] {
                                                  if (auto logic = weak.lock()) logic->replaceAll();
                                              },
                                              body);
        all->setObjectName(QStringLiteral("correctionAcceptAll"));
        all->setTextColor(QColor::fromRgba(CorrectionEditRow::kAccent));
        row->addWidget(all);
        column->addLayout(row);
    }
    // A current index of -1 matches no row, so nothing is highlighted.
    for (int i = 0; i < edits.size(); ++i) {
        // Each callback carries its own copy of the suggestion, not its index, because indexes
        // shift once another suggestion is accepted or ignored.
        const CorrectionEditEntity edit = edits[i];
        column->addWidget(new CorrectionEditRow(
            edit, i == m_logic->currentIndex(),
            [weak, edit] {
                if (auto logic = weak.lock()) logic->scroll(edit);
            },
            [weak, edit] {
                if (auto logic = weak.lock()) logic->ignore(edit);
            },
            [weak, edit] {
                if (auto logic = weak.lock()) logic->apply(edit);
            },
            body));
    }
    m_body = body;
    // Position 1 is between the tier selector at 0 and the trailing stretch. The selector is sure
    // to exist here, because rebuild() has already returned when there is no logic.
    m_content->insertWidget(1, body);
    update();
}

CorrectionCheckSummary *TextSmartCorrectionWidget::summary() const
{
    return childrenOfType<CorrectionCheckSummary>(m_body).value(0);
}

CorrectionPanelActions *TextSmartCorrectionWidget::actions() const
{
    return childrenOfType<CorrectionPanelActions>(m_body).value(0);
}

CorrectionStatusMessage *TextSmartCorrectionWidget::statusMessage() const
{
    return childrenOfType<CorrectionStatusMessage>(m_body).value(0);
}

CorrectionPanelButton *TextSmartCorrectionWidget::acceptAllButton() const
{
    // The rows' ignore and accept buttons have the same type, so the object name is what singles
    // this one out.
    for (auto *button : childrenOfType<CorrectionPanelButton>(m_body))
        if (button->objectName() == QLatin1String("correctionAcceptAll")) return button;
    return nullptr;
}

QList<CorrectionEditRow *> TextSmartCorrectionWidget::rows() const
{
    // Rows are created in list order, so row i shows suggestion i of the last rebuild.
    return childrenOfType<CorrectionEditRow>(m_body);
}

void TextSmartCorrectionWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The viewport and the inner widget do not fill their backgrounds, so this colour shows
    // through behind the whole panel. It is read at every paint and so follows the theme.
    p.fillRect(rect(), ThemeUtil::containerColor());
}
