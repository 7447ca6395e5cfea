#include "widget/sync/sync_progress_floating_widget.h"

#include "utils/theme_util.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SyncProgressFloatingWidget::SyncProgressFloatingWidget(LocalDataProgress::Ptr progress, QWidget *parent)
    : QWidget(parent), m_progress(std::move(progress)), m_title(new QLabel(this)), m_detail(new QLabel(this))
{
    setObjectName(QStringLiteral("syncProgressCard"));
    setFixedHeight(kHeight);
    m_title->setObjectName(QStringLiteral("syncProgressTitle"));
    m_detail->setObjectName(QStringLiteral("syncProgressDetail"));
    m_title->setFont(ThemeUtil::uiFont(14, QFont::DemiBold));
    m_detail->setFont(ThemeUtil::uiFont(12));
    for (QLabel *label : {m_title, m_detail}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 18 + kRingSize + 14, 12);
    layout->setSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { applyColours(); });
    applyColours();
    applyTexts();
}

void SyncProgressFloatingWidget::setProgress(LocalDataProgress::Ptr progress)
{
    m_progress = std::move(progress);
    applyTexts();
    update();
}

QString SyncProgressFloatingWidget::titleText() const
{
    return m_title->text();
}

QString SyncProgressFloatingWidget::detailText() const
{
    return m_detail->text();
}

void SyncProgressFloatingWidget::applyTexts()
{
    if (!m_progress) {
        m_title->clear();
        m_detail->clear();
        return;
    }
    m_title->setText(m_progress->title);
    m_detail->setText(m_progress->detail);
}

void SyncProgressFloatingWidget::applyColours()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(title);
    QPalette detail = m_detail->palette();
    detail.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_detail->setPalette(detail);
    update();
}

void SyncProgressFloatingWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(card, ThemeUtil::containerColor());
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(card);
    if (!m_progress) return;
    const QRectF ring(width() - 18 - kRingSize, (height() - kRingSize) / 2.0, kRingSize, kRingSize);
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 3));
    p.drawEllipse(ring);
    p.setPen(QPen(ThemeUtil::featuredColor(), 3, Qt::SolidLine, Qt::RoundCap));
    if (isRingDeterminate()) {
        const double fraction = qBound(0.0, double(m_progress->completed) / double(m_progress->total), 1.0);
        p.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
    } else {
        p.drawArc(ring, 90 * 16, -90 * 16);
    }
}
