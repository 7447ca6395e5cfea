/*
 * Builds the account dialogs' card and paints its title, text links and confirm button by hand.
 * The text setters store the new strings, pass them to accessibility, fix the size again from font
 * metrics and ask for a repaint. Sizes and painting work from the same fonts and constants, so a
 * change to one has to be made in the other. Clicks arrive through the tap handlers set in the
 * constructors.
 */
#include "widget/account/account_form_parts.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kAccountTitleSize = 20;
constexpr int kAccountSubtitleSize = 13;
constexpr int kAccountTitleGap = 8;
} // namespace

// ---- AccountDialogCard ---------------------------------------------------------------

AccountDialogCard::AccountDialogCard(std::function<void()> onClose, QWidget *parent) : DialogCard(kMaxWidth, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargin(), shadowMargin(), shadowMargin(), shadowMargin());
    layout->setSpacing(0);
    // The close button is created without a parent; it becomes the card's child when this row is
    // added to the card's layout.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    m_close = new DialogCloseButton(kCloseSize, std::move(onClose), kRadius);
    m_close->setObjectName(QStringLiteral("accountDialogClose"));
    top->addWidget(m_close);
    layout->addLayout(top);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(kSideMargin, 0, kSideMargin, 30);
    m_body->setSpacing(0);
    layout->addLayout(m_body);
}

// ---- AccountFormTitle ----------------------------------------------------------------

AccountFormTitle::AccountFormTitle(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountFormTitle"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTexts(title, subtitle);
}

void AccountFormTitle::setTexts(const QString &title, const QString &subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    // The height comes from the fonts, not the strings, so an empty subtitle still keeps its line
    // and the form below does not move.
    setFixedHeight(sizeHint().height());
    update();
}

QSize AccountFormTitle::sizeHint() const
{
    const QFontMetrics title(ThemeUtil::uiFont(kAccountTitleSize, QFont::Medium));
    const QFontMetrics subtitle(ThemeUtil::uiFont(kAccountSubtitleSize));
    // The width is 350 - 2 * 30 = 290. With line heights of, say, 28 and 18, the height is 28 + 8
    // + 18 = 54.
    return {AccountDialogCard::kMaxWidth - 2 * AccountDialogCard::kSideMargin,
            title.height() + kAccountTitleGap + subtitle.height()};
}

void AccountFormTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont titleFont = ThemeUtil::uiFont(kAccountTitleSize, QFont::Medium);
    const QFont subtitleFont = ThemeUtil::uiFont(kAccountSubtitleSize);
    const int titleHeight = QFontMetrics(titleFont).height();
    // Each text is held to one line because sizeHint() reserves just one line for each.
    const TextBlock title(m_title, width(), {.font = titleFont, .maxLines = 1, .wrap = false});
    title.paint(p, QRectF(0, 0, width(), titleHeight), ThemeUtil::titleColor());
    const TextBlock subtitle(m_subtitle, width(), {.font = subtitleFont, .maxLines = 1, .wrap = false});
    subtitle.paint(p, QRectF(0, titleHeight + kAccountTitleGap, width(), QFontMetrics(subtitleFont).height()),
                   ThemeUtil::subtitleColor());
}

// ---- AccountTextLink -----------------------------------------------------------------

AccountTextLink::AccountTextLink(Params params, QWidget *parent)
    : MouseHover({.cursor = params.onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor}, parent),
      m_params(std::move(params))
{
    // Tests m_params because params has been moved from by now; the cursor could still read
    // params, as the base class is initialised before the member. The choice between link and
    // plain text is made once, here.
    if (m_params.onPressed) {
        AccessibleInfo::setRole(this, QAccessible::Link);
        setOnTap([this](MouseHover *, QPoint) {
            if (m_params.onPressed) m_params.onPressed();
        });
    } else {
        AccessibleInfo::setRole(this, QAccessible::StaticText);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(m_params.text);
}

void AccountTextLink::setText(const QString &text)
{
    // The constructor passes m_params.text itself, so this may be a self-assignment, which QString
    // allows. It has to come before sizeHint(), which measures the stored text.
    m_params.text = text;
    AccessibleInfo::setLabel(this, text);
    setFixedSize(sizeHint());
    update();
}

QSize AccountTextLink::sizeHint() const
{
    const QFont font = ThemeUtil::uiFont(m_params.pixelSize);
    // Rounds up and adds a spare pixel so the last glyph is not cut: an advance of 41.2 gives 42 +
    // 1 = 43. The 4 extra pixels of height are split above and below by the vertical centring.
    return {int(std::ceil(TextBlock::advance(font, m_params.text))) + 1, QFontMetrics(font).height() + 4};
}

void AccountTextLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(ThemeUtil::uiFont(m_params.pixelSize));
    // The getter is called at each paint, so a new theme colour shows with the next repaint.
    QColor colour = m_params.color ? m_params.color() : m_params.fixedColor;
    if (hovering() && m_params.onPressed) colour = colour.darker(115);
    p.setPen(colour);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_params.text);
}

// ---- AccountConfirmButton ------------------------------------------------------------

AccountConfirmButton::AccountConfirmButton(std::function<void()> onPressed, QWidget *parent)
    : MouseHover({.cursor = Qt::ArrowCursor}, parent), m_onPressed(std::move(onPressed))
{
    setObjectName(QStringLiteral("accountConfirmButton"));
    setFixedSize(kDiameter, kDiameter);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("确定"));
    // The handler stays installed while the button is inactive; the m_active test is what makes it
    // ignore clicks.
    setOnTap([this](MouseHover *, QPoint) {
        if (m_active && m_onPressed) m_onPressed();
    });
    setActive(false);
}

void AccountConfirmButton::setActive(bool active)
{
    m_active = active;
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AccountConfirmButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_active ? UiStyle::accentColor() : ThemeUtil::disabledTextColor();
    if (m_active && hovering()) fill = fill.darker(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The half-pixel inset makes the disc 67 across in the 68 square, which keeps its antialiased
    // edge inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/arrow_forward.svg"), 26, Qt::white);
}
