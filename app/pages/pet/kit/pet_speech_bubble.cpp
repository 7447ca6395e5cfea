/*
 * Shows a pet's line as a rounded card that fades in and out. say() replaces the running animation
 * and, for a new text, sets colour, text and accessible name and then places the label; the
 * animation's callback turns its value into opacity and visibility. place() fits the widget to its
 * stage. Both paths end in placeLabel(), because the card's geometry depends on the text as well
 * as on the box.
 */
#include "pages/pet/kit/pet_speech_bubble.h"

#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/ui_animation.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The line on paper: a rounded card with the scene's line colour around it.
class PetSpeechBubbleLabel final : public QLabel {
public:
    explicit PetSpeechBubbleLabel(QWidget *parent) : QLabel(parent)
    {
        PlainTextLabel::makePlain(this);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(ThemeUtil::uiFont(int(std::lround(TextScale::scaled(13)))));
        setContentsMargins(12, 6, 12, 6);
        // Announced as it changes.
        setAccessibleDescription(QStringLiteral("live"));
    }

protected:
    // Paints the card first so that the text lands on top of it. The painter is ended before
    // QLabel paints, since two painters must not be active on one widget.
    void paintEvent(QPaintEvent *event) override
    {
        const PetScenePalette colours = PetScenePalette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colours.line(), 1));
        p.setBrush(colours.paper());
        // The half pixel inset keeps the one pixel outline whole inside the widget: at a width of
        // 100 it runs from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

PetSpeechBubble::PetSpeechBubble(const QString &name, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new PetSpeechBubbleLabel(this);
    m_label->setObjectName(name);
    m_opacity = new QGraphicsOpacityEffect(m_label);
    m_opacity->setOpacity(0);
    m_label->setGraphicsEffect(m_opacity);
    m_label->hide();
}

PetSpeechBubble::~PetSpeechBubble() = default;

void PetSpeechBubble::say(const std::optional<QString> &text, bool instant)
{
    // Read before the animation is replaced, so a call in the middle of a fade goes on from there:
    // a bubble at 0.4 fades out from 0.4 and does not jump to 1.
    const double from = m_opacity->opacity();
    m_fade = std::make_unique<UiAnimation>(text ? kFadeInMs : kFadeOutMs, this);
    m_fade->setCurve(QEasingCurve(QEasingCurve::InOutQuad));
    m_fade->onChanged = [this] {
        m_opacity->setOpacity(m_fade->value());
        m_label->setVisible(m_fade->value() > 0);
    };
    m_fade->setValue(from);
    // Without a text the old one stays in the label, so it can still be read while it fades out.
    if (text) {
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, PetScenePalette::current().ink());
        m_label->setPalette(pal);
        m_label->setText(*text);
        m_label->setAccessibleName(*text);
        QAccessibleEvent event(m_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        placeLabel();
    }
    if (instant) m_fade->setValue(text ? 1 : 0);
    else if (text) m_fade->forward();
    else m_fade->reverse();
}

double PetSpeechBubble::opacity() const
{
    // A label whose parent is hidden is not visible either, so this gives 0 then, whatever the
    // effect holds.
    return m_label->isVisible() ? m_opacity->opacity() : 0.0;
}

void PetSpeechBubble::place(int width, int height)
{
    setGeometry(0, 0, width, height);
    placeLabel();
}

void PetSpeechBubble::placeLabel()
{
    const int w = width();
    const int bubbleWidth = std::min(kWidth, std::max(0, w));
    const QFontMetrics fm(m_label->font());
    // Measures the text in the width left between the side margins (12 + 12), in a rectangle tall
    // enough to wrap freely.
    const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, bubbleWidth - 24), 1000),
                                       Qt::TextWordWrap | Qt::AlignCenter, m_label->text());
    // Holds the count between one and two lines: a text 54 high at a line spacing of 18 makes
    // three and is cut to two, and an empty text still gets one.
    const int lines = std::min(2, std::max(1, text.height() / std::max(1, fm.lineSpacing())));
    // Margins plus 2 pixels to spare. In a box 300 wide, a text 100 wide gives a card of 126 at x
    // = 87.
    const int bw = std::min(bubbleWidth, text.width() + 24 + 2);
    const int bh = lines * fm.lineSpacing() + 12;
    m_label->setGeometry((w - bw) / 2, height() - bh, bw, bh);
}
