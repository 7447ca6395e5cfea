/*
 * Draws the strip that names the shown version, the strip that counts replay steps, and the text
 * area for a replay frame. Both bars share a ChapterHistoryController and copy its state into
 * their child widgets in apply(). Nothing here subscribes to that controller, so whoever changes
 * it has to call apply() again. The narrow layout has no flag of its own: it is on exactly while a
 * pick action is set. The preview knows nothing of the history controller and just takes text.
 */
#include "pages/book/history/history_bar_slots.h"

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_format.h"
#include "pages/book/history/history_reading_area.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The two lines naming the version; a button that opens the picker in the narrow layout.
class HistoryVersionBlock final : public QAbstractButton {
public:
    explicit HistoryVersionBlock(QWidget *parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
        AccessibleInfo::setRole(this, QAccessible::Button);
    }

    // Written from outside by HistoryVersionBar::apply(). Setting these fields does not repaint,
    // which is why apply() ends with update().
    QString first;
    QString second;
    bool arrow = false;

    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QFont firstFont = ThemeUtil::uiFont(13, QFont::Medium);
        const QFont secondFont = ThemeUtil::uiFont(11);
        // A gap of 8 and an arrow of 10 are kept free. At width 200 the text gets 182, so a line
        // that fills it puts the arrow from 190 to 200, still inside the block.
        const int arrowRoom = arrow ? 8 + 10 : 0;
        // Below a width of 18 the subtraction goes negative; max() turns that into 0 for the
        // elision.
        const QString shownFirst =
            QFontMetrics(firstFont).elidedText(first, Qt::ElideRight, std::max(0, width() - arrowRoom));
        p.setFont(firstFont);
        p.setPen(ThemeUtil::titleColor());
        const QRectF firstBox(0, 2, width() - arrowRoom, 18);
        p.drawText(firstBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownFirst);
        if (arrow) {
            const double x = QFontMetricsF(firstFont).horizontalAdvance(shownFirst) + 8;
            SvgAssetWidget::paint(p, QRectF(x, 2, 10, 18), QStringLiteral("assets/svgs/arrow_bottom.svg"), 10,
                                  ThemeUtil::mutedTextColor());
        }
        p.setFont(secondFont);
        p.setPen(ThemeUtil::mutedTextColor());
        // The box ends at 39.4, just inside the fixed height of 40. It takes the full width
        // because the arrow stands beside the first line only.
        p.drawText(QRectF(0, 24, width(), 15.4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(secondFont).elidedText(second, Qt::ElideRight, width()));
    }
};

} // namespace

// ---- version bar --------------------------------------------------------------------------

HistoryVersionBar::HistoryVersionBar(std::shared_ptr<ChapterHistoryController> controller,
                                     std::function<void()> restored, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_restored(std::move(restored))
{
    // The block's 40 plus the margins of 12 above and below.
    setMinimumHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 12, 16, 12);
    row->setSpacing(12);
    m_block = new HistoryVersionBlock(this);
    row->addWidget(m_block, 1);
    // Connected once; m_pick is read at click time, so an action set or replaced later needs no
    // new connection. Busy is asked again because the enabled state dates from the last apply().
    connect(m_block, &QAbstractButton::clicked, this, [this] {
        if (m_pick && !m_controller->isBusy()) m_pick();
    });
    apply();
}

// An empty function takes the bar back to the wide form, since apply() derives arrow, focus and
// role from whether m_pick is set.
void HistoryVersionBar::setPickAction(std::function<void()> pick)
{
    m_pick = std::move(pick);
    apply();
}

QString HistoryVersionBar::firstLine() const
{
    // The cast holds because the constructor stores a HistoryVersionBlock; the member has the base
    // type since that class is local to this file.
    return static_cast<HistoryVersionBlock *>(m_block)->first;
}

QString HistoryVersionBar::secondLine() const
{
    return static_cast<HistoryVersionBlock *>(m_block)->second;
}

void HistoryVersionBar::apply()
{
    auto *block = static_cast<HistoryVersionBlock *>(m_block);
    const ChapterHistoryController &c = *m_controller;
    const std::optional<ReplayFrame> frame = c.frame();
    // In the replay the first line comes from the selected segment and the second from the frame,
    // so one can be filled while the other still shows its placeholder.
    if (c.view() == ChapterHistoryView::replay) {
        block->first = c.selectedSegment() ? HistoryFormat::version(c.selectedSegment()->createdAt)
                                           : QStringLiteral("选择回放时间");
    } else {
        block->first = frame ? HistoryFormat::version(frame->time) : QStringLiteral("选择历史备份");
    }
    // The missing frame is handled first, so the dereference is reached only with a frame. A frame
    // of 1200 words that differs from the chapter reads "1200 字 · 只读预览".
    block->second = !frame ? QStringLiteral("仅保存在当前设备")
                           : QString::number(frame->wordCount) + QStringLiteral(" 字 · ")
                                 + (c.matchesCurrent() ? QStringLiteral("与当前正文一致") : QStringLiteral("只读预览"));
    const bool narrow = static_cast<bool>(m_pick);
    block->arrow = narrow;
    // Busy disables the block but leaves the arrow and focus policy alone, so the narrow form
    // keeps its look during the work.
    const bool enabled = narrow && !c.isBusy();
    block->setEnabled(enabled);
    block->setFocusPolicy(narrow ? Qt::StrongFocus : Qt::NoFocus);
    block->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without a pick action there is nothing to press, so assistive tools are told of plain text
    // although the widget is a button.
    AccessibleInfo::setRole(block, narrow ? QAccessible::Button : QAccessible::StaticText);
    AccessibleInfo::setLabel(block, narrow ? QStringLiteral("选择历史时间，当前为 ") + block->first : block->first);
    block->update();
}

void HistoryVersionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- playback bar -------------------------------------------------------------------------

HistoryPlaybackBar::HistoryPlaybackBar(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 12);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_time = new HistoryElidedText({.text = QString(), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor}, this);
    m_position = new HistoryElidedText(
        {.text = QString(), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor, .alignment = Qt::AlignRight | Qt::AlignVCenter},
        this);
    m_position->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_time, 1);
    row->addWidget(m_position);
    column->addLayout(row);
    column->addWidget(new HistoryElidedText(
        {.text = QStringLiteral("写作过程的逐步播放暂不可用"), .pixelSize = 11, .color = &ThemeUtil::mutedTextColor}, this));
    // Has to come last: apply() writes to both labels made above.
    apply();
}

QString HistoryPlaybackBar::positionText() const
{
    return m_position->text();
}

void HistoryPlaybackBar::apply()
{
    const ChapterHistoryController &c = *m_controller;
    // Every read of c.document() below hangs on this flag, as the optional may be empty. When it
    // is false the bar shows "0 / 0 步".
    const bool usable = c.isCurrent() && c.document().has_value();
    const std::optional<ReplayFrame> frame = c.frame();
    m_time->setText(usable && frame ? HistoryFormat::version(frame->time) : QStringLiteral("写作回放"));
    const int position = usable ? c.document()->position : 0;
    const int count = usable ? int(c.document()->edits.size()) : 0;
    m_position->setText(QString::number(position) + QStringLiteral(" / ") + QString::number(count)
                        + QStringLiteral(" 步"));
    // The text's width changes with its digits, so the layout is told to measure again.
    m_position->updateGeometry();
}

void HistoryPlaybackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- replay preview -----------------------------------------------------------------------

ReplayPreview::ReplayPreview(QWidget *parent)
    : QWidget(parent), m_text(std::make_unique<RichTextEditingController>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_field = makeHistoryReader(m_text.get(), this);
    column->addWidget(m_field);
}

// Members are destroyed before the QWidget base deletes its children, so without this call the
// field would outlive m_text while still pointing at it.
ReplayPreview::~ReplayPreview()
{
    // The field lets go of the controller before the controller goes.
    m_field->setController(nullptr);
}

void ReplayPreview::setFrameText(const QString &text)
{
    // An unchanged text leaves the controller untouched, so repeated calls for one frame do no
    // work.
    if (text == m_text->text()) return;
    m_text->setText(text, 0);
}

QString ReplayPreview::text() const
{
    return m_text->text();
}
