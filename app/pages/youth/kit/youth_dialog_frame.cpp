/*
 * Builds the card that a dialog's body sits in and, on top of it, a list dialog for picking one
 * entry. The frame's constructor stacks header, body and footer; sizeHint then derives the card's
 * size from the surrounding window and the parts' own hints, so a layout has to ask again whenever
 * that window changes. showEvent and eventFilter see to that by watching the top-level window. The
 * choice dialog hands the layer a builder that makes rows, scroll area and frame, and a chosen row
 * reports its index through the closer that shuts the dialog.
 */
#include "pages/youth/kit/youth_dialog_frame.h"

#include "pages/learning/learning_style.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

class YouthFrameHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
    }
};

} // namespace

YouthDialogFrame::YouthDialogFrame(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAccessibleName(m_params.title);
    auto *column = youthColumn(this, {kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin});

    m_header = new YouthFrameHeader(this);
    m_header->setFixedHeight(kHeaderHeight);
    // The bottom margin of 1 keeps title and buttons off the separator, which the header paints in
    // its last pixel row.
    auto *row = youthRow(m_header, {20, 0, 10, 1});
    m_title = PlainTextLabel::create(m_params.title, youth_paint::font(17, QFont::DemiBold), ThemeUtil::titleColor(),
                                     m_header);
    m_title->setMinimumWidth(0);
    // With the width hint ignored and no minimum, a long title gives way instead of pushing the
    // actions and the close button out of the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    for (QWidget *action : m_params.actions) row->addWidget(action);
    m_gap = m_params.actions.isEmpty() ? 0 : 6;
    if (m_gap) row->addSpacing(m_gap);
    std::function<void()> onClose = m_params.onClose;
    // A caller's own handler replaces the default entirely, so it has to close the dialog itself.
    // The default closes by tag and passes an empty follow-up, as nothing is left to do
    // afterwards.
    if (!onClose) {
        const DialogCloser closer = closeOnceThen(m_params.tag, QStringLiteral("YouthDialogFrame.close"));
        onClose = [closer] { closer([] {}); };
    }
    m_close = new YouthIconAction(YouthIconAction::Params{QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"),
                                                          onClose, 34},
                                  m_header);
    row->addWidget(m_close);
    column->addWidget(m_header);
    if (m_params.body) column->addWidget(m_params.body, 1);
    if (m_params.footer) column->addWidget(m_params.footer);
    // The title holds its color in its palette and must be given the new one. The card looks its
    // decoration up while painting, so a repaint is enough there.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        m_title->setPalette(palette);
        update();
    });
}

YouthDialogFrame::Params YouthDialogFrame::bodyParams(QString tag, QString title, QWidget *body, int width)
{
    Params params;
    params.tag = std::move(tag);
    params.title = std::move(title);
    params.body = body;
    params.width = width;
    params.minHeight = 260;
    return params;
}

DialogOptions youthDialogOptions(QString tag, bool clickMaskDismiss)
{
    DialogOptions options;
    options.tag = std::move(tag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = clickMaskDismiss;
    return options;
}

// A closed handle leaves `shown` null and the answer false. Otherwise `content` may be the
// dialog's content itself or sit at some depth inside it, as a body inside its frame does.
bool youthDialogShows(const char *tag, const QWidget *content)
{
    const DialogHandle handle = DialogLayer::find(QString::fromLatin1(tag));
    const QWidget *shown = handle.isOpen() ? handle.content() : nullptr;
    return shown && (shown == content || shown->isAncestorOf(content));
}

// The inset comes off after clamping, so the result lies between `shortest - inset` and `tallest -
// inset`. A window 700 high with bounds 400 and 600 and an inset of 120 gives 600 - 120 = 480.
int youthDialogBodyHeight(int shortest, int tallest, int inset)
{
    const int window = DialogLayerHost::current() ? DialogLayerHost::current()->height() : 800;
    return std::clamp(window, shortest, tallest) - inset;
}

// The window wins over both the wanted width and the minimum height. For a 1000x600 window, width
// 480, minimum 260 and content 700, the limits are 928 and 528, so the card is 480x528. Raising
// the limits to at least 0 keeps the clamp's bounds in order when the window is smaller than the
// inset.
QSize YouthDialogFrame::cardSizeFor(QSize window, int width, int minHeight, int contentHeight)
{
    const int maxWidth = std::max(0, window.width() - kWindowInset);
    const int maxHeight = std::max(0, window.height() - kWindowInset);
    const int height = std::clamp(std::max(minHeight, contentHeight), 0, maxHeight);
    return {std::min(width, maxWidth), height};
}

// The window size is stored first because sizeHint reads it. From then on it takes precedence over
// the real window, so later resizes no longer change the hint.
void YouthDialogFrame::fitTo(QSize window)
{
    m_window = window;
    setFixedSize(sizeHint());
}

QSize YouthDialogFrame::sizeHint() const
{
    QSize window = m_window;
    if (!window.isValid()) {
        const QWidget *top = this->window();
        window = top != this ? top->size() : QSize(m_params.width + kWindowInset, 100000);
    }
    int content = kHeaderHeight;
    if (m_params.body) content += m_params.body->sizeHint().height();
    if (m_params.footer) content += m_params.footer->sizeHint().height();
    const QSize card = cardSizeFor(window, m_params.width, m_params.minHeight, content);
    return {card.width() + 2 * kShadowMargin, card.height() + 2 * kShadowMargin};
}

QRect YouthDialogFrame::cardRect() const
{
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

// The top-level window is only certain once the frame is shown, so the filter goes on here.
// Removing it first leaves a single filter after repeated shows. The geometry update makes the
// layout drop a hint computed before the window was known.
void YouthDialogFrame::showEvent(QShowEvent *)
{
    QWidget *top = window();
    if (top != this) {
        top->removeEventFilter(this);
        top->installEventFilter(this);
    }
    updateGeometry();
}

// The event is passed on to the base class, so the window still handles its own resize.
bool YouthDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The bounds follow the window.
    if (watched == window() && event->type() == QEvent::Resize) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void YouthDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LearningStyle::paintDecoration(p, QRectF(cardRect()), LearningStyle::dialogDecoration());
}

// ---- Choice dialog ----------------------------------------------------------

namespace {

class YouthChoiceRow : public YouthDesktopAction {
public:
    YouthChoiceRow(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{label, std::move(onTap), selected}, parent)
    {
        // YouthChoiceDialog::bodyHeightFor counts 43 for a row and its divider; a change here
        // needs one there too.
        setFixedHeight(42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool selected = actionParams().selected;
        if (selected || hovered())
            p.fillRect(rect(), youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.12, 0.055)));
        const QFont label = youth_paint::font(14, selected ? QFont::DemiBold : QFont::Normal);
        const QFont note = youth_paint::font(12);
        // The note's width plus a gap of 12 is taken from the label's room, so a long label is
        // elided before it reaches the note. Unselected rows use the full width.
        const int noteWidth = selected ? QFontMetrics(note).horizontalAdvance(QStringLiteral("已选择")) + 12 : 0;
        p.setFont(label);
        p.setPen(selected ? youth_paint::accent() : ThemeUtil::titleColor());
        const QRect text = rect().adjusted(20, 0, -20 - noteWidth, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   youth_paint::elided(actionParams().label, label, text.width()));
        if (selected) {
            p.setFont(note);
            p.drawText(rect().adjusted(0, 0, -20, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("已选择"));
        }
    }
};

} // namespace

namespace youth_choice_detail {

// A `selectedIndex` of -1 marks no row. The builder holds its own copies of the arguments, so it
// doesn't depend on the caller's variables when the layer runs it.
DialogHandle showChoices(const QStringList &labels, int selectedIndex, const QString &tag, const QString &title,
                         std::function<void(int index)> onChosen)
{
    DialogOptions options = youthDialogOptions(tag, true);
    options.backDismiss = true;
    options.builder = [labels, selectedIndex, tag, title, onChosen](const DialogHandle &) -> QWidget * {
        // The height doesn't depend on the value type, so `int` merely names an instance. Three
        // rows give 43 * 3 + 15 = 144; an empty list is raised to 100, and nine rows (402) are
        // held at 360 and scroll.
        const int bodyHeight = YouthChoiceDialog<int>::bodyHeightFor(int(labels.size()));
        QWidget *body = nullptr;
        if (labels.isEmpty()) {
            body = new YouthStateView(YouthStateView::Params{QStringLiteral("暂无可选项")});
        } else {
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->viewport()->setAutoFillBackground(false);
            auto *list = new QWidget;
            list->setAutoFillBackground(false);
            auto *column = youthColumn(list, {0, 7, 0, 7});
            // The rows share one closer, so closing once holds for the list as a whole, not row by
            // row.
            const DialogCloser closer = closeOnceThen(tag, QStringLiteral("YouthChoiceDialog.choose"));
            for (int i = 0; i < labels.size(); ++i) {
                if (i > 0) column->addWidget(new YouthDivider(list));
                column->addWidget(new YouthChoiceRow(labels[i], i == selectedIndex,
                                                     [closer, onChosen, i] {
                                                         closer([onChosen, i] {
                                                             if (onChosen) onChosen(i);
                                                         });
                                                     },
                                                     list));
            }
            // Takes up the spare height when the rows are shorter than the body, as with a single
            // row, so they stay at the top.
            column->addStretch(1);
            scroll->setWidget(list);
            body = scroll;
        }
        body->setFixedHeight(bodyHeight);
        body->setObjectName(QStringLiteral("youthChoiceBody"));
        YouthDialogFrame::Params frame;
        frame.tag = tag;
        frame.title = title;
        frame.body = body;
        frame.width = YouthChoiceDialog<int>::kWidth;
        return new YouthDialogFrame(std::move(frame));
    };
    return DialogLayer::show(std::move(options));
}

} // namespace youth_choice_detail
