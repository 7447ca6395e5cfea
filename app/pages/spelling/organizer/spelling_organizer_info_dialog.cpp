/*
 * Builds the organizer level card, paints it and hands it to the dialog layer. show() gives the
 * layer a builder that creates the view with a callback closing the dialog's handle; the cross,
 * the confirm button and the Enter keys all run that callback. The two buttons are the view's only
 * child widgets, and paintEvent draws everything else at fixed offsets. The numbers and labels
 * come from the record passed at construction, which the view does not change, and the colours
 * from the level's band and ThemeUtil.
 */
#include "pages/spelling/organizer/spelling_organizer_info_dialog.h"

#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/kit/spelling_room_icons.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>

namespace {

// Distances from the card's top that do not follow one another: the metric cards span 148 to 226,
// the progress block runs from 242 to the end of its labels at 306, and the rules box spans 318 to
// 422. Moving or growing one block means checking the ones below it.
constexpr int kOrganizerHeaderHeight = 132;
constexpr int kOrganizerMetricTop = 148;
constexpr int kOrganizerMetricHeight = 78;
constexpr int kOrganizerProgressTop = 242;
constexpr int kOrganizerRulesTop = 318;
constexpr int kOrganizerRulesHeight = 104;
constexpr int kOrganizerHeight = 484;
constexpr int kOrganizerPad = 20;

// The white cross on the header.
class OrganizerCloseButton : public QAbstractButton {
public:
    explicit OrganizerCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        spelling_icons::setUpButton(this, QStringLiteral("organizerClose"), QStringLiteral("关闭"), QSize(32, 32));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawRoundedRect(rect(), 8, 8);
        }
        spelling_icons::paint(p, QRectF(8, 8, 16, 16), SpellingIcon::close, Qt::white);
    }
    // The hover plate depends on underMouse(), so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

// The alpha runs from 0 to 255, not from 0 to 1.
QColor organizerWhite(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

} // namespace

SpellingOrganizerInfoView::SpellingOrganizerInfoView(SpellingOrganizerInfo info, std::function<void()> onClose,
                                                     QWidget *parent)
    : QWidget(parent), m_info(std::move(info))
{
    setObjectName(QStringLiteral("spellingOrganizerInfoDialog"));
    // Kept for keyPressEvent; the two buttons hold their own copies. An empty callback is allowed,
    // and each caller tests it first.
    m_onClose = onClose;
    setFixedSize(SpellingOrganizerInfoDialog::kWidth, kOrganizerHeight);
    auto *close = new OrganizerCloseButton(this);
    QObject::connect(close, &QAbstractButton::clicked, this, [onClose] {
        if (onClose) onClose();
    });
    m_close = close;
    auto *done = StandardDialogButton::confirm([onClose] {
        if (onClose) onClose();
    }, QStringLiteral("知道了"));
    done->setParent(this);
    done->setObjectName(QStringLiteral("organizerDone"));
    m_done = done;
    // Places the buttons right away instead of waiting for Qt's first resize event. It must stay
    // after both are created, as the handler dereferences them; the handler ignores its event, so
    // null will do.
    resizeEvent(nullptr);
}

QSize SpellingOrganizerInfoView::sizeHint() const
{
    return {SpellingOrganizerInfoDialog::kWidth, kOrganizerHeight};
}

void SpellingOrganizerInfoView::resizeEvent(QResizeEvent *)
{
    m_close->move(width() - 12 - m_close->width(), 10);
    const QSize hint = m_done->sizeHint();
    // Anchored to the right and bottom edges at the button's own size hint, so a longer label
    // grows to the left.
    m_done->setGeometry(width() - kOrganizerPad - hint.width(), height() - 18 - hint.height(), hint.width(), hint.height());
}

// The result has three entries in every case, because paintEvent reads 0 to 2 unchecked. At the
// top level the unit is empty, which tells paintEvent to draw none. Any index other than 0 means
// the second card.
QStringList SpellingOrganizerInfoView::metricTexts(int index) const
{
    if (index == 0)
        return {QStringLiteral("累计带动"), QString::number(m_info.totalDrivenCount), QStringLiteral("人次")};
    if (m_info.maxLevel) return {QStringLiteral("当前状态"), QStringLiteral("满级"), QString()};
    return {QStringLiteral("距离下级"), QString::number(m_info.nextLevelNeedCount), QStringLiteral("人次")};
}

// One painter runs from back to front, and its pen, brush and font carry over from block to block.
// Each box therefore sets NoPen to stay without an outline, and each text after it must set a pen
// again.
void SpellingOrganizerInfoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpellingOrganizerBand band = SpellingOrganizerBand::forLevel(m_info.level);
    const QRectF card = QRectF(rect());
    const int w = width();

    // The card, then the header on the band's gradient (round at the top only).
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(card, 14, 14);
    QPainterPath header;
    // Made 14 taller than the header so that the lower rounded corners fall below the clip: a
    // shape 146 high is cut at 132, which leaves round corners at the top and a straight lower
    // edge.
    header.addRoundedRect(QRectF(0, 0, w, kOrganizerHeaderHeight + 14), 14, 14);
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, w, kOrganizerHeaderHeight));
    QLinearGradient gradient(QPointF(0, 0), QPointF(w, kOrganizerHeaderHeight));
    gradient.setColorAt(0, band.gradientStart);
    gradient.setColorAt(1, band.gradientEnd);
    p.setBrush(gradient);
    p.drawPath(header.intersected(clip));

    p.setPen(organizerWhite(220));
    p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
    p.drawText(QRect(kOrganizerPad, 14, w - 80, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("拼字主理等级"));
    const QRectF tile(kOrganizerPad, 50, 56, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(organizerWhite(48));
    p.drawRoundedRect(tile, 14, 14);
    spelling_icons::paint(p, tile.adjusted(12, 12, -12, -12), SpellingIcon::premium, Qt::white);
    const QFont titleFont = ThemeUtil::uiFont(20, QFont::Bold);
    // 20 + 56 + 14 = 90, which leaves 420 - 90 - 20 = 310 for the title. The level name comes from
    // the JSON and can have any length, so the title is elided to that width, measured in the font
    // it is drawn with.
    const int textLeft = kOrganizerPad + 56 + 14;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRect(textLeft, 50, w - textLeft - kOrganizerPad, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_info.title(), Qt::ElideRight, w - textLeft - kOrganizerPad));
    p.setPen(organizerWhite(215));
    p.setFont(ThemeUtil::uiFont(12));
    p.drawText(QRect(textLeft, 82, w - textLeft - kOrganizerPad, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("做大房间氛围，带动更多用户完成拼字"));

    // Metric cards.
    const QColor soft = ThemeUtil::isDarkMode() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8);
    // (420 - 40 - 12) / 2 = 184: the cards start at 20 and 216, and the second ends at 400, 20
    // short of the right edge.
    const int metricWidth = (w - 2 * kOrganizerPad - 12) / 2;
    for (int i = 0; i < 2; ++i) {
        const QStringList texts = metricTexts(i);
        const QRectF box(kOrganizerPad + i * (metricWidth + 12), kOrganizerMetricTop, metricWidth, kOrganizerMetricHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawRoundedRect(box, 10, 10);
        p.setPen(ThemeUtil::mutedTextColor());
        p.setFont(ThemeUtil::uiFont(12));
        p.drawText(QRectF(box.left() + 14, box.top() + 10, box.width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   texts[0]);
        const QFont valueFont = ThemeUtil::uiFont(24, QFont::Bold);
        p.setFont(valueFont);
        p.setPen(ThemeUtil::titleColor());
        const QRectF valueBox(box.left() + 14, box.top() + 34, box.width() - 28, 34);
        p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, texts[1]);
        if (!texts[2].isEmpty()) {
            // Measured in the large value font before the small one is set, so that the unit
            // starts 4 after the last digit. The box for the unit begins 6 lower, which centres
            // the small text a little below the value's middle.
            const int valueWidth = QFontMetrics(valueFont).horizontalAdvance(texts[1]);
            p.setFont(ThemeUtil::uiFont(12));
            p.setPen(ThemeUtil::subtitleColor());
            p.drawText(QRectF(valueBox.left() + valueWidth + 4, valueBox.top() + 6, 60, valueBox.height() - 6),
                       Qt::AlignLeft | Qt::AlignVCenter, texts[2]);
        }
    }

    // Progress.
    p.setFont(ThemeUtil::uiFont(14, QFont::Medium));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(kOrganizerPad, kOrganizerProgressTop, w - 2 * kOrganizerPad, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("升级进度"));
    p.setFont(ThemeUtil::uiFont(14, QFont::Bold));
    p.setPen(band.gradientEnd);
    p.drawText(QRect(kOrganizerPad, kOrganizerProgressTop, w - 2 * kOrganizerPad, 22), Qt::AlignRight | Qt::AlignVCenter,
               m_info.progressText());
    const QRectF track(kOrganizerPad, kOrganizerProgressTop + 30, w - 2 * kOrganizerPad, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerSeparatorColor());
    p.drawRoundedRect(track, 4, 4);
    const double progress = m_info.progress();
    // Nothing is drawn at zero, as the minimum width below would otherwise show a stub of
    // progress.
    if (progress > 0) {
        // The gradient spans the whole track, not the filled part, so a bar at 25% shows only the
        // first quarter of the colour run.
        QLinearGradient fill(track.topLeft(), track.topRight());
        fill.setColorAt(0, band.gradientStart);
        fill.setColorAt(1, band.gradientEnd);
        p.setBrush(fill);
        // The least width equals the bar's height, which keeps a short fill round: 1% of a track
        // 380 wide would be 3.8 and is drawn as 8.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(8.0, track.width() * progress), track.height()), 4, 4);
    }
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::subtitleColor());
    // Both labels share this rectangle and are kept apart by their alignment alone.
    const QRect labels(kOrganizerPad, kOrganizerProgressTop + 44, w - 2 * kOrganizerPad, 20);
    p.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, m_info.currentLevelLabel());
    p.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, m_info.nextLevelLabel());

    // Rules.
    const QRectF rules(kOrganizerPad, kOrganizerRulesTop, w - 2 * kOrganizerPad, kOrganizerRulesHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(soft);
    p.drawRoundedRect(rules, 10, 10);
    p.setPen(ThemeUtil::titleColor());
    p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
    p.drawText(QRectF(rules.left() + 14, rules.top() + 10, rules.width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("计入规则"));
    const QStringList lines{QStringLiteral("房主本人完成本场拼字"), QStringLiteral("至少 1 名非房主完成拼字"),
                            QStringLiteral("按完成拼字的非房主人数计入累计带动")};
    p.setFont(ThemeUtil::uiFont(12));
    for (int i = 0; i < lines.size(); ++i) {
        // The rows start at 356, 377 and 398, and the last ends at 418, inside the box that ends
        // at 422. A fourth row would need a taller box. The dot sits at y + 10, the middle of a
        // row 20 high.
        const double y = rules.top() + 38 + i * 21;
        p.setPen(Qt::NoPen);
        p.setBrush(band.gradientEnd);
        p.drawEllipse(QPointF(rules.left() + 18, y + 10), 2.5, 2.5);
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(QRectF(rules.left() + 28, y, rules.width() - 42, 20), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
}

DialogHandle SpellingOrganizerInfoDialog::show() const
{
    const QString tag = QString::fromLatin1(kTag);
    const SpellingOrganizerInfo info = m_info;
    DialogOptions options = roomDialogOptions(kTag, true);
    // The builder captures a copy of the record and not `this`, so it does not depend on the
    // SpellingOrganizerInfoDialog object staying alive.
    options.builder = [info, tag](const DialogHandle &handle) -> QWidget * {
        // The close callback lives on in the view after the builder returns, so it needs its own
        // handle and not the reference.
        DialogHandle self = handle;
        auto *view = new SpellingOrganizerInfoView(info, [self] { self.close(); });
        // Lets the view take the keyboard focus, without which keyPressEvent would not see Enter.
        view->setFocusPolicy(Qt::StrongFocus);
        return view;
    };
    return DialogLayer::show(std::move(options));
}

// Key_Return is the main key and Key_Enter the one on the keypad. Both are consumed here; other
// keys go to QWidget, which passes them on to the parent.
void SpellingOrganizerInfoView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onClose) m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}
