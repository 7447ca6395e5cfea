/*
 * Shows explanations of the statistics in a dialog whose content is settled when it is built. The
 * view first gets its texts from StatisticHelpRules and the options, then lays them out under a
 * fixed header in a scrolling body. Last it fits its height to the text, up to a limit set by the
 * window.
 */
#include "pages/statistic/sections/statistic_help_dialog.h"

#include "pages/statistic/sections/statistic_pieces.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "core/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

void StatisticHelpDialog::show(QList<StatisticHelpEntry> entries, QString title, Options options)
{
    // While one help dialog is open, another call does nothing, even with other entries or another
    // title.
    if (DialogLayer::isShowing(QString::fromLatin1(kTag))) return;
    const QSize window = PcScreenUtil::instance().windowSize();
    // The builder keeps its own copies, so it does not depend on the caller's arguments.
    DialogLayer::show({
        .builder = [entries, title, options, window](const DialogHandle &) -> QWidget * {
            return new StatisticHelpView(entries, title, options, window);
        },
        .maskColor = QColor(0, 0, 0, 64), // black at 25 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

StatisticHelpView::StatisticHelpView(const QList<StatisticHelpEntry> &entries, const QString &title,
                                     const StatisticHelpDialog::Options &options, QSize window)
    : m_title(title)
{
    const int width = std::max(0, std::min(StatisticHelpDialog::kWidth, window.width() - 48));
    setFixedWidth(width);
    // Has to be set before the end of the constructor, where maximumHeight() limits the final
    // height.
    setMaximumHeight(std::max(0, window.height() - 80));
    setAccessibleName(title);

    m_partialLines = StatisticHelpRules::partialLines(entries, options.wordCountMetric, options.hasPartialWordHistory,
                                                      options.timeMetrics);
    // An explanation given by the caller replaces the default one entirely.
    m_explanation = options.explanation.isEmpty() ? StatisticHelpRules::defaultExplanation(options.timeMetrics)
                                                  : options.explanation;
    // The closing line belongs to the partial notes and appears only when there are some.
    m_closing = !m_partialLines.isEmpty();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 14, 12);
    header->addWidget(statistic_ui::label(title, 16, ThemeUtil::titleColor(), true), 1);
    header->addWidget(new StatisticIconAction(QStringLiteral("关闭") + title, QStringLiteral("assets/svgs/close.svg"), [] {
        // Dismisses by tag, so the button aims at this dialog and not at whichever layer is on
        // top.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(StatisticHelpDialog::kTag)),
                            QStringLiteral("StatisticHelpDialog.close"));
    }));
    column->addLayout(header);
    column->addWidget(statistic_ui::divider());

    auto *body = new QWidget;
    // The body and the viewport stay transparent so that the background painted by the view shows
    // through.
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *text = new QVBoxLayout(body);
    text->setContentsMargins(20, 14, 20, 20);
    text->setSpacing(10);
    const QColor muted = ThemeUtil::mutedTextColor();
    if (!m_partialLines.isEmpty()) {
        text->addWidget(statistic_ui::label(QStringLiteral("部分统计"), 14, ThemeUtil::titleColor(), true));
        for (const QString &line : m_partialLines) text->addWidget(statistic_ui::label(line, 13, muted, false, true));
    }
    text->addWidget(statistic_ui::label(m_explanation, 13, muted, false, true));
    if (m_closing) text->addWidget(statistic_ui::label(StatisticHelpRules::partialClosing(), 13, muted, false, true));
    text->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Wrapped labels get taller as the width shrinks, so the height is asked for this width.
    // heightForWidth() gives -1 when the layout has no such dependence; the size hint is used
    // then.
    const int bodyHeight = body->heightForWidth(width) > 0 ? body->heightForWidth(width) : body->sizeHint().height();
    // In a window 600 high the limit is 520. A body of 300 with a header of 50 gives 358; a body
    // of 900 is cut to 520 and scrolls.
    setFixedHeight(std::min(maximumHeight(), bodyHeight + header->sizeHint().height() + 8));
}

void StatisticHelpView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded shape is filled, which leaves the corners to the mask behind.
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, ThemeUtil::containerColor());
}
