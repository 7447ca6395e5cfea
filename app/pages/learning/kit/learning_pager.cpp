/*
 * Turns taps and typed numbers into page requests through onPageChanged, then redraws from
 * whatever Params the caller hands back. setParams() stores them and apply() writes them into the
 * labels, buttons and jump box, so what is shown follows m_params. The jump button and the box's
 * submit both end in jump(), which checks the text first. The chevrons check no range themselves
 * and rely on apply() having switched them off at the first and last page. apply() touches the
 * child widgets, so the constructor calls it last.
 */
#include "pages/learning/kit/learning_pager.h"

#include "core/async.h"
#include "entity/learning/learning_texts.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/hud_util.h"
#include "widget/input_filter_validator.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

QLabel *learningPagerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(13));
    return label;
}

void colourLearningPagerLabel(QLabel *label, const QColor &c)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

// The jump box's outline and its outline while focused, in the colours of now.
std::pair<BoxBorder, BoxBorder> learningPagerFieldBorders()
{
    QColor focused = ThemeUtil::titleColor();
    // Scales the colour's own alpha instead of replacing it: a title colour at 0.8 gives an
    // outline at 0.44.
    focused.setAlphaF(focused.alphaF() * 0.55);
    return {BoxBorder{LearningStyle::borderColor(), 1}, BoxBorder{focused, 1}};
}

} // namespace

LearningPagerButton::LearningPagerButton(Kind kind, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent),
      m_kind(kind)
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    if (kind == Kind::jump) {
        // The font is set before the size, because the width is measured with it: the text plus 12
        // pixels on either side.
        setFont(ThemeUtil::uiFont(13, QFont::Medium));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("跳转")) + 24, 30);
        AccessibleInfo::setLabel(this, QStringLiteral("跳转"));
    } else {
        setFixedSize(30, 30);
        AccessibleInfo::setLabel(this, kind == Kind::previous ? QStringLiteral("上一页") : QStringLiteral("下一页"));
    }
}

void LearningPagerButton::setActive(bool active)
{
    m_active = active;
    // Qt sends no mouse input to a disabled widget, and this is what keeps a chevron from asking
    // for a page out of range.
    setEnabled(active);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void LearningPagerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel outline falls on whole pixels and is not clipped at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    if (m_kind == Kind::jump) {
        QColor fill = ThemeUtil::titleColor();
        // Inactive is tested before hovering, so a switched-off button stays faded under the
        // pointer.
        if (!m_active) fill.setAlphaF(fill.alphaF() * 0.45);
        else if (hovering()) fill = LearningStyle::accentHoverColor();
        p.fillPath(path, fill);
        p.setFont(font());
        p.setPen(ThemeUtil::containerColor());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("跳转"));
        return;
    }
    p.fillPath(path, m_active && hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.setPen(QPen(LearningStyle::borderColor(), 1));
    p.drawPath(path);
    const QString icon = m_kind == Kind::previous ? QStringLiteral("assets/svgs/chevron_left.svg")
                                                  : QStringLiteral("assets/svgs/chevron_right.svg");
    SvgAssetWidget::paint(p, QRectF(rect()), icon, 20, m_active ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
}

LearningPager::LearningPager(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(8);
    m_total = learningPagerLabel({}, this);
    row->addWidget(m_total);
    row->addStretch(1);
    m_previous = new LearningPagerButton(LearningPagerButton::Kind::previous, [this] {
        // Needs currentPage above 1, which apply() ensures by activating this button under that
        // condition alone.
        if (m_params.page && m_params.onPageChanged) m_params.onPageChanged(m_params.page->currentPage - 1);
    }, this);
    row->addWidget(m_previous);
    row->addWidget(learningPagerLabel(QStringLiteral("第"), this));

    CenteredSingleLineTextField::Params field;
    field.height = 30;
    field.fontSize = 13;
    field.horizontalPadding = 6;
    field.borderRadius = 6;
    field.textInputType = TextInputType::Number;
    field.inputFormatters = {InputFilterValidator::digitsOnly()};
    field.textAlign = Qt::AlignCenter;
    const auto [border, focusedBorder] = learningPagerFieldBorders();
    field.border = border;
    field.focusedBorder = focusedBorder;
    // Submitting the box takes the same path as the jump button, with the same checks.
    field.onSubmitted = [this](const QString &) { jump(); };
    m_field = new CenteredSingleLineTextField(std::move(field), this);
    m_field->setFixedSize(58, 30);
    row->addWidget(m_field);

    m_pageCount = learningPagerLabel({}, this);
    row->addWidget(m_pageCount);
    m_jump = new LearningPagerButton(LearningPagerButton::Kind::jump, [this] { jump(); }, this);
    row->addWidget(m_jump);
    m_next = new LearningPagerButton(LearningPagerButton::Kind::next, [this] {
        if (m_params.page && m_params.onPageChanged) m_params.onPageChanged(m_params.page->currentPage + 1);
    }, this);
    row->addWidget(m_next);
    // Colours are copied into palettes and borders, so a theme change has to run apply() again to
    // reach them.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) { apply(); });
    apply();
}

void LearningPager::setParams(Params params)
{
    // The whole record is replaced: a caller that leaves onPageChanged out loses the handler,
    // which is why showPage() passes the stored one along.
    m_params = std::move(params);
    apply();
}

void LearningPager::showPage(const std::optional<PageEntity> &page)
{
    setParams({.page = page, .loading = false, .onPageChanged = m_params.onPageChanged});
}

void LearningPager::apply()
{
    const bool shown = m_params.page && m_params.page->totalCount >= 1;
    setVisible(shown);
    // Returns before the labels and box are touched; they keep their old contents until a page
    // with items arrives.
    if (!shown) {
        // Takes no room while hidden.
        setFixedHeight(0);
        return;
    }
    setFixedHeight(kHeight);
    const PageEntity &page = *m_params.page;
    const bool loading = m_params.loading;
    m_total->setText(QStringLiteral("共 %1 条").arg(page.totalCount));
    m_pageCount->setText(QStringLiteral("/ %1 页").arg(page.totalPage));
    // Direct children alone, so labels inside the jump box are left as they are. The search also
    // reaches the "第" label, which no member holds.
    for (QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) colourLearningPagerLabel(label, LearningStyle::secondaryTextColor());
    // On page 1 of 1 both chevrons are off while the jump button stays on; on page 2 of 3 both are
    // on.
    m_previous->setActive(!loading && page.currentPage > 1);
    m_next->setActive(!loading && page.currentPage < page.totalPage);
    m_jump->setActive(!loading);

    // The box: hint = the current page, the theme's outline colours of now.
    m_field->setEnabled(!loading);
    const auto [border, focusedBorder] = learningPagerFieldBorders();
    m_field->setBorders(border, focusedBorder);
    QLineEdit *edit = m_field->lineEdit();
    edit->setPlaceholderText(QString::number(page.currentPage));
    CenteredSingleLineTextField::applyTextPalette(edit, ThemeUtil::titleColor(), ThemeUtil::placeholderColor(),
                                                  ThemeUtil::titleColor());
    // Overwrites what was typed: with "7" in the box on page 3, any new Params or a theme change
    // puts "3" back.
    syncInput();
    update();
}

void LearningPager::syncInput()
{
    if (!m_params.page) return;
    const QString current = QString::number(m_params.page->currentPage);
    QLineEdit *edit = m_field->lineEdit();
    // Leaves an equal text untouched, so the cursor does not move without need.
    if (edit->text() == current) return;
    edit->setText(current);
    edit->setCursorPosition(int(current.size()));
}

void LearningPager::jump()
{
    // Checked here as well as through the disabled controls, because jump() is public and can be
    // called directly.
    if (m_params.loading || !m_params.page) return;
    const PageEntity &page = *m_params.page;
    const std::optional<int> target = learningPagerJumpTarget(m_field->text(), page.totalPage);
    if (!target) {
        // The toast runs detached, so the jump ends without waiting for it and the typed text
        // stays for correction.
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("请输入正确页码")), QStringLiteral("LearningPager.jump"));
        return;
    }
    if (*target == page.currentPage) return;
    if (m_params.onPageChanged) m_params.onPageChanged(*target);
}

QSize LearningPager::sizeHint() const
{
    // A visible bar, or a hidden one whose page has items, asks for kHeight; otherwise the height
    // is 0, matching apply().
    return {QWidget::sizeHint().width(), isVisible() || (m_params.page && m_params.page->totalCount >= 1) ? kHeight : 0};
}

void LearningPager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
}
