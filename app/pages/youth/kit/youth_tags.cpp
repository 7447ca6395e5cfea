/*
 * Small building blocks of the youth pages: tags, text clamped to a number of lines, separators,
 * and the view that stands in for content while loading, after a failure, when empty or before
 * login. A gate turns a page's flags into either the parameters of that view or nothing, which
 * means the content shows; helpers at the end put the view into a column and take it out. Theme
 * colours are read during painting or set again on the theme's change signal. Widgets whose height
 * depends on their width measure and draw through one shared routine, so both agree.
 */
#include "pages/youth/kit/youth_tags.h"

#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_layout.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QAccessible>
#include <QFontMetrics>

#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

void youthSetTextColour(QWidget *widget, const QColor &colour)
{
    if (!widget) return;
    QPalette palette = widget->palette();
    // Changes one role in a copy of the palette and leaves the others as they were.
    // YouthClampedText paints with this same role, so the helper works for it as well as for
    // labels.
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QColor youthToneColor(YouthTagTone tone)
{
    switch (tone) {
    case YouthTagTone::neutral: return ThemeUtil::mutedTextColor();
    case YouthTagTone::brand: return youth_paint::accent();
    case YouthTagTone::featured: return ThemeUtil::featuredColor();
    case YouthTagTone::positive: return ThemeUtil::successColor();
    case YouthTagTone::warning: return ThemeUtil::warningColor();
    case YouthTagTone::danger: return ThemeUtil::errorColor();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new tone is not handled.
    return ThemeUtil::mutedTextColor();
}

namespace {

// A ring that turns while it is shown (a still ring in a screenshot).
class YouthRingWidget : public QWidget {
public:
    YouthRingWidget(int size, double stroke, QWidget *parent) : QWidget(parent), m_size(size), m_stroke(stroke)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        youth_paint::ring(p, rect(), m_size, m_stroke, ThemeUtil::titleColor());
    }

private:
    int m_size;
    double m_stroke;
};

} // namespace

// ---- YouthTag ---------------------------------------------------------------

YouthTag::YouthTag(QString text, YouthTagTone tone, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_tone(tone)
{
    setFont(youth_paint::font(11, QFont::Medium));
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

QSize YouthTag::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text width plus 7 on either side; the height is 13 (12.65 rounded up) + 6 + 2 = 21.
    // paintEvent() uses the same 7 and 14, so change them together.
    return {metrics.horizontalAdvance(m_text) + 2 * 7, int(std::ceil(11 * 1.15)) + 2 * 3 + 2};
}

void YouthTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = youthToneColor(m_tone);
    // The half-pixel inset puts the 1-pixel outline on pixel centres and keeps it from being cut
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, youth_paint::withAlpha(colour, youth_paint::pick(0.13, 0.07)));
    p.setPen(QPen(youth_paint::withAlpha(colour, 0.20), 1));
    p.drawPath(path);
    p.setFont(font());
    p.setPen(colour);
    // Elision matters when a tag gets less than its size hint, as YouthTagWrap does in a narrow
    // row.
    p.drawText(rect().adjusted(7, 0, -7, 0), Qt::AlignCenter, youth_paint::elided(m_text, font(), width() - 14));
}

// ---- YouthStateView ---------------------------------------------------------

YouthStateView::Params YouthStateView::loadingOrFailed(QString loadingText, bool loading,
                                                       const std::optional<QString> &error, std::function<void()> onRetry)
{
    Params params;
    // Loading wins over an error left from an earlier attempt, so a retry shows the ring at once.
    // With neither, the fallback message is shown together with the retry action.
    if (loading) {
        params.loading = true;
        params.message = std::move(loadingText);
    } else {
        params.message = error.value_or(QString::fromUtf8(YouthApiException::kFallbackMessage));
        params.actionLabel = QStringLiteral("重新加载");
        params.onAction = std::move(onRetry);
    }
    return params;
}

YouthStateView::YouthStateView(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // Ring, message and action are all built once; apply() only toggles and refills them, so it
    // may run only after the three exist. The stretches at both ends centre them vertically.
    auto *column = youthColumn(this, {28, 28, 28, 28});
    column->addStretch(1);
    m_ring = new YouthRingWidget(22, 2, this);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_message = PlainTextLabel::create({}, youth_paint::font(13.5), ThemeUtil::mutedTextColor(), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addSpacing(14);
    m_action = new YouthTextAction(YouthTextAction::Params{}, this);
    column->addWidget(m_action, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    apply();
}

void YouthStateView::setParams(Params params)
{
    // Compared before m_params is overwritten. Loading texts and repeated messages are not
    // announced.
    const bool announce = !params.loading && params.message != m_params.message;
    m_params = std::move(params);
    // Sets the new accessible name before the event below, so a screen reader that asks for it
    // gets the new text.
    apply();
    // Qt 6.4 has no live regions: a name change is what screen readers pick up.
    if (announce && QAccessible::isActive()) {
        QAccessibleEvent event(m_message, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void YouthStateView::apply()
{
    m_ring->setVisible(m_params.loading);
    m_message->setText(m_params.message);
    m_message->setAccessibleName(m_params.message);
    // Set on each call because the theme signal also ends up here.
    youthSetTextColour(m_message, ThemeUtil::mutedTextColor());
    // A label without a callback, or a callback without a label, shows no action. A hidden action
    // keeps its former parameters until the next state that has one.
    const bool withAction = !m_params.actionLabel.isEmpty() && m_params.onAction;
    m_action->setVisible(withAction);
    if (withAction) m_action->setParams(YouthTextAction::Params{m_params.actionLabel, m_params.onAction});
}

void YouthStateView::paintEvent(QPaintEvent *) {}

// ---- YouthSectionTitle ------------------------------------------------------

YouthSectionTitle::YouthSectionTitle(const QString &title, YouthTextAction *action, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = PlainTextLabel::create(title, youth_paint::font(15, QFont::DemiBold), ThemeUtil::titleColor(), this);
    row->addWidget(m_title, 1);
    // The layout reparents the action to this widget, which then owns it. The title's stretch of 1
    // takes the spare width and pushes the action to the far edge; a null action leaves the title
    // alone.
    if (action) row->addWidget(action);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this,
            [this] { youthSetTextColour(m_title, ThemeUtil::titleColor()); });
}

// ---- YouthDivider -----------------------------------------------------------

YouthDivider::YouthDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void YouthDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerSeparatorColor());
}

// ---- YouthFill --------------------------------------------------------------

YouthFill::YouthFill(QColor (*colour)(), QWidget *parent) : QWidget(parent), m_colour(colour) {}

void YouthFill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour is a function, called at each paint, so a repaint picks up the current theme. It
    // must not be null.
    p.fillRect(rect(), m_colour());
}

// ---- YouthGate --------------------------------------------------------------

std::optional<YouthStateView::Params> YouthGate::state() const
{
    YouthStateView::Params params;
    // The order of the cases decides. Loading or an error with content already there does not
    // replace that content, so a refresh or its failure leaves the page in place.
    if (loading && !hasContent) {
        params.loading = true;
        params.message = loadingText;
    } else if (loginRequired) {
        // The one case that ignores hasContent: content on show is replaced by the login prompt. A
        // first load without content still comes before it.
        params.message = loginText;
        params.actionLabel = QStringLiteral("去登录");
        params.onAction = onLogin;
    } else if (error && !hasContent) {
        params.message = *error;
        params.actionLabel = QStringLiteral("重新加载");
        params.onAction = onRetry;
    } else if (!hasContent) {
        params.message = emptyText;
    } else {
        return std::nullopt;
    }
    return params;
}

// ---- YouthBand --------------------------------------------------------------

void YouthBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    // Drawn after the background, over its bottom pixel row.
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

QScrollArea *youthScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapping children get new heights instead of
    // needing a horizontal bar.
    scroll->setWidgetResizable(true);
    // A bar that came and went would change the viewport's width and make the text wrap again.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

// ---- YouthTagWrap -----------------------------------------------------------

YouthFlow::YouthFlow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void YouthTagWrap::addTag(YouthTag *tag)
{
    tag->setParent(this);
    m_tags.append(tag);
    // setParent() hides a widget, so a tag added to a visible wrap would stay unseen without this.
    // The wrap owns the tag from here on.
    tag->show();
    updateGeometry();
}

int YouthTagWrap::place(int width, bool apply) const
{
    // A tag wider than the row is cut to it.
    const auto sizeOf = [width](const YouthTag *tag) {
        const QSize size = tag->sizeHint();
        // In a row of 60 a tag of 90 gets 60; the lower bound of 1 keeps the width positive when
        // the row has none yet.
        return QSize(std::min(size.width(), std::max(1, width)), size.height());
    };
    return youthPlaceInRows(m_tags, width, 6, 5, sizeOf, apply);
}

QSize YouthTagWrap::sizeHint() const
{
    int w = 0;
    // Width of all tags in one row: tags of 40 and 50 give 46 + 56 - 6 = 96. With no tags the sum
    // is -6, which is clamped to 0.
    for (YouthTag *tag : m_tags) w += tag->sizeHint().width() + 6;
    return {std::max(0, w - 6), heightForWidth(std::max(0, w - 6))};
}

// ---- YouthClampedText -------------------------------------------------------

YouthClampedText::YouthClampedText(QString text, QFont font, int maxLines, double lineHeight, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_maxLines(std::max(1, maxLines)), m_lineHeight(lineHeight)
{
    setFont(font);
    // The whole text, so a screen reader also gets what the clamp cuts off.
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

int YouthClampedText::lineStep() const
{
    // A 13-pixel font at 1.5 gives 19.5, rounded up to 20. pixelSize() is -1 for a font set in
    // points; then the step comes from the font's metrics.
    return int(std::ceil(font().pixelSize() > 0 ? font().pixelSize() * m_lineHeight
                                                : QFontMetrics(font()).height() * m_lineHeight / 1.2));
}

QStringList YouthClampedText::linesFor(int width) const
{
    // One width is remembered, since measuring and painting ask for the same one in turn. The key
    // is the width alone, so this relies on text and font staying as constructed.
    if (width == m_cachedWidth) return m_cachedLines;
    QStringList lines;
    if (m_text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(m_text, font());
    QTextOption option;
    // Breaks inside a word only when the word does not fit a line by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 3, two lines wrap normally and the third starts here with all remaining
        // text; simplified() turns its line breaks into spaces so it draws as one line. With a
        // limit of 1 the first line takes everything.
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest, cut with an ellipsis.
            lines.append(youth_paint::elided(m_text.mid(line.textStart()).simplified(), font(), width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    m_cachedWidth = width;
    m_cachedLines = lines;
    return lines;
}

int YouthClampedText::heightForWidth(int width) const
{
    // An empty text still takes one line's height; three lines at a step of 20 take 60.
    return std::max(1, int(linesFor(width).size())) * lineStep();
}

QSize YouthClampedText::sizeHint() const
{
    // The unwrapped width on one line; once a layout gives less, heightForWidth() supplies the
    // real height.
    const int w = QFontMetrics(font()).horizontalAdvance(m_text);
    return {w, lineStep()};
}

void YouthClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // The colour comes from the palette, so the theme signal only repaints and the owner has to
    // set a new colour.
    p.setPen(palette().color(QPalette::WindowText));
    const int step = lineStep();
    int y = 0;
    for (const QString &line : linesFor(width())) {
        p.drawText(QRect(0, y, width(), step), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += step;
    }
}

void youthDropShown(QVBoxLayout *column, QWidget *&shown)
{
    if (!shown) return;
    // deleteLater() leaves the widget alive until the event loop runs, so it is hidden and taken
    // out of the column first. The delay also lets a state view be dropped from within its own
    // action's callback.
    shown->hide();
    column->removeWidget(shown);
    shown->deleteLater();
    // The caller's pointer is cleared through the reference, so a second call does nothing.
    shown = nullptr;
}

YouthStateView *youthShowState(QVBoxLayout *column, QWidget *&shown, YouthStateView::Params params)
{
    auto *state = new YouthStateView(std::move(params), column->parentWidget());
    // Overwrites the pointer without removing what it held; call youthDropShown() first, or the
    // former widget stays in the column. The column's parent widget owns the new view.
    shown = state;
    column->addWidget(state);
    return state;
}
