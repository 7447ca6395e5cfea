/*
 * Stacks a header, the caller's child and a trailing stretch, and sizes the whole from the window,
 * the current session's rectangle and the parameters. The constructor builds a first header, but
 * the window and the inline mode depend on where the frame is placed. applySizeRules() therefore
 * runs on each Show and ParentChange, rebuilds the header if the mode changed and stores the
 * limits that sizeHint() reports.
 */
#include "pages/pet/kit/pet_panel_frame.h"

#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// Negative results mean that nothing is fixed: width -1 and height -2 for an inline frame, height
// -1 for one that follows its content up to heightLimit. A session height of 0 or less falls back
// to the default limit.
PetPanelFrame::Limits PetPanelFrame::limits(QSize window, int sessionRectHeight, bool compact, bool fill, bool inlineMode)
{
    Limits out;
    int h = sessionRectHeight > 0 ? sessionRectHeight : kDefaultHeightLimit;
    // The inner max keeps the limit at 0 rather than negative when the window is smaller than the
    // margin.
    out.heightLimit = std::min(h, std::max(0, window.height() - kWindowMargin));
    if (inlineMode) {
        out.width = -1;
        out.fixedHeight = -2;
        return out;
    }
    out.width = std::min(compact ? kCompact : kWide, std::max(0, window.width() - kWindowMargin));
    out.fixedHeight = fill ? out.heightLimit : -1;
    return out;
}

PetPanelFrame::PetPanelFrame(Params params, QWidget *child, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_child(child)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildHeader();
    // The child may be null. Its stretch of 1 is provisional: applySizeRules() decides whether the
    // child or the trailing stretch takes the spare height.
    if (m_child) m_layout->addWidget(m_child, 1);
    m_layout->addStretch(0);
}

void PetPanelFrame::buildHeader()
{
    const PetScenePalette palette = PetScenePalette::current();
    auto *header = new QWidget;
    header->setMinimumHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 3);
    row->setSpacing(0);
    // The old icons go away with the old header, so both pointers are cleared before the new row
    // is filled.
    m_back = nullptr;
    m_close = nullptr;
    if (!m_inline && !m_params.onBack) {
        // An empty slot as wide as an icon keeps the title centred between the two sides.
        auto *slot = new QWidget;
        slot->setFixedWidth(PetPanelIcon::kSide);
        row->addWidget(slot);
    } else {
        // An inline header has no close icon, so without onBack its arrow runs onClose and the
        // panel can still be left.
        const std::function<void()> back = m_params.onBack ? m_params.onBack : m_params.onClose;
        m_back = new PetPanelIcon(QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("返回上一层"), back);
        row->addWidget(m_back);
    }
    auto *title = new QLabel(m_params.title);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ThemeUtil::uiFont(16, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, palette.ink());
    title->setPalette(titlePalette);
    title->setMinimumWidth(0);
    // An ignored width hint keeps a long title from widening the frame.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    if (m_inline) {
        auto *slot = new QWidget;
        slot->setFixedWidth(PetPanelIcon::kSide);
        row->addWidget(slot);
    } else {
        m_close = new PetPanelIcon(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭") + m_params.title,
                                   m_params.onClose);
        row->addWidget(m_close);
    }
    if (m_header) {
        // On a rebuild the new header takes the old one's place. The old one is deleted later,
        // because this can run while an event is being handled.
        m_layout->replaceWidget(m_header, header);
        m_header->deleteLater();
    } else {
        m_layout->insertWidget(0, header);
    }
    m_header = header;
    m_built = true;
}

void PetPanelFrame::applySizeRules()
{
    const bool inlineNow = PetInlineSurface::of(this);
    if (inlineNow != m_inline) {
        m_inline = inlineNow;
        buildHeader();
    }
    const QWidget *top = window();
    // A frame that is its own top-level widget counts as having no window: the size 0 × 0 brings
    // the limits down to 0 until it gets a parent.
    const QSize windowSize = top && top != this ? top->size() : QSize(0, 0);
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    const int rectHeight = session ? session->rect().height() : 0;
    m_limits = limits(windowSize, rectHeight, m_params.compact, m_params.fill, m_inline);
    if (m_inline) {
        // Lifts the fixed sizes an earlier non-inline pass may have set; otherwise the frame could
        // not fill its surface.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setFixedWidth(m_limits.width);
        if (m_limits.fixedHeight >= 0) {
            setFixedHeight(m_limits.fixedHeight);
        } else {
            // Undoes an earlier fixed height, which had set the minimum as well as the maximum.
            setMinimumHeight(0);
            setMaximumHeight(m_limits.heightLimit);
        }
    }
    // The content fills the frame inline or with `fill`; otherwise it keeps its own height.
    if (m_child) {
        const bool stretch = m_inline || m_params.fill;
        m_layout->setStretchFactor(m_child, stretch ? 1 : 0);
        // The last layout item is the trailing stretch, since headers go in at index 0. It absorbs
        // the spare height when the child does not, so nothing may be appended after it.
        m_layout->setStretch(m_layout->count() - 1, stretch ? 0 : 1);
    }
    updateGeometry();
    update();
}

QSize PetPanelFrame::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_inline) return hint;
    hint.setWidth(m_limits.width);
    // Follows the limits set in applySizeRules(): the exact height with `fill`, otherwise the
    // content's height up to the limit.
    if (m_limits.fixedHeight >= 0) hint.setHeight(m_limits.fixedHeight);
    else hint.setHeight(std::min(hint.height(), m_limits.heightLimit));
    return hint;
}

bool PetPanelFrame::event(QEvent *event)
{
    // The rules run before the base class handles the event, so the limits are already up to date
    // when it does.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) applySizeRules();
    return QWidget::event(event);
}

void PetPanelFrame::paintEvent(QPaintEvent *)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const double radius = m_inline ? 0 : 8;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(shape);
    p.fillPath(shape, palette.paper());
    if (m_header) {
        QColor border = palette.line();
        border.setAlphaF(0.45);
        // bottom() is the last pixel row inside the header, so the line is drawn on the frame
        // behind the header's lower edge and takes no layout space.
        const int y = m_header->geometry().bottom();
        p.fillRect(QRect(0, y, width(), 1), border);
    }
}
