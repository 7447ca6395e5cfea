/*
 * Shows the dialog's main pane: a version bar, then a message, a replay frame or a stored backup,
 * with playback controls or a comparison switch underneath. The controller holds the state; each
 * notification runs HistoryReadingArea::apply(), which picks the page and pushes the values down.
 * A backup's body is compared with the current chapter on a worker, and the result comes back
 * through acceptComparison(), where a generation number sorts out late answers. A preview belongs
 * to one backup and is destroyed when another is chosen, so scroll positions are kept in the
 * reading area.
 */
#include "pages/book/history/history_reading_area.h"

#include "core/async.h"
#include "data/chapter_history/replay_preferences.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_bars.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/replay_preview.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/custom_switch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

using core::TextDiff;
using core::TextDiffSegment;

// `top` painted over `base`, as one opaque colour (rich text draws no alpha).
QColor historyOpaqueOn(const QColor &top, const QColor &base)
{
    // Plain alpha blending per channel: at alpha 0.25 a channel of 0 over 1 gives 0 * 0.25 + 1 *
    // 0.75 = 0.75. `base` is taken as opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + base.redF() * (1 - a)),
                            float(top.greenF() * a + base.greenF() * (1 - a)),
                            float(top.blueF() * a + base.blueF() * (1 - a)));
}

// The title as rich text: its comparison runs on their backgrounds, deleted runs struck.
QString historyTitleHtml(const QList<TextDiffSegment> &segments, const QString &plain)
{
    const QColor base = ThemeUtil::containerColor();
    const QString added = historyOpaqueOn(ThemeUtil::diffAddedBackgroundColor(), base).name();
    const QString deleted = historyOpaqueOn(ThemeUtil::diffDeletedBackgroundColor(), base).name();
    QString html = QStringLiteral("<p style=\"line-height:150%; margin:0\">");
    // Without segments there is no comparison to show and the plain title is used; both paths
    // escape the text because the label parses it as HTML.
    if (segments.isEmpty()) {
        html += plain.toHtmlEscaped();
    } else {
        for (const TextDiffSegment &segment : segments) {
            const QString text = segment.text.toHtmlEscaped();
            switch (segment.kind) {
            case TextDiffSegment::Kind::equal:
                html += text;
                break;
            case TextDiffSegment::Kind::inserted:
                // The two-argument arg() replaces both marks in one pass, so a "%1" inside the
                // title itself stays as typed.
                html += QStringLiteral("<span style=\"background-color:%1\">%2</span>").arg(added, text);
                break;
            case TextDiffSegment::Kind::deleted:
                html += QStringLiteral("<span style=\"background-color:%1; text-decoration:line-through\">%2</span>")
                            .arg(deleted, text);
                break;
            }
        }
    }
    return html + QStringLiteral("</p>");
}

// Runs a comparison on the worker and hands it to the preview that asked, if it still
// wants it.
QCoro::Task<> compareHistoryBackup(QPointer<HistoryBackupPreview> preview, quint64 generation, QString oldText,
                                   QString newText)
{
    QCoro::Task<QList<TextDiffSegment>> comparing = TextDiff::computeInWorker(oldText, newText);
    const QList<TextDiffSegment> segments = co_await std::move(comparing);
    // The preview may be gone after the wait, which the QPointer shows; whether the answer still
    // fits is left to acceptComparison().
    if (preview) preview->acceptComparison(generation, segments);
}

// At most `maxLines` lines of wrapped text, the last one cut with an ellipsis.
class HistoryLinesText final : public QWidget {
public:
    HistoryLinesText(int pixelSize, QFont::Weight weight, double lineHeight, int maxLines, QWidget *parent)
        : QWidget(parent), m_font(ThemeUtil::uiFont(pixelSize, weight)), m_lineHeight(pixelSize * lineHeight),
          m_maxLines(maxLines)
    {
        // The height is set by relayout() from the number of lines, so a layout must not stretch
        // it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QString text;

    void setText(const QString &value)
    {
        if (value == text) return;
        text = value;
        relayout();
    }

    QSize sizeHint() const override { return {100, height()}; }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(ThemeUtil::titleColor());
        for (int i = 0; i < m_lines.size(); ++i)
            p.drawText(QRectF(0, i * m_lineHeight, width(), m_lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_lines[i]);
    }

private:
    void relayout()
    {
        m_lines.clear();
        const int available = std::max(1, width());
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        // The last permitted line takes the whole rest of the text, not just what fits, so
        // elidedText() can tell whether an ellipsis is needed. With two lines, the first is cut
        // where the layout wrapped it and the second is given all that follows.
        while (m_lines.size() < m_maxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(available);
            const bool last = m_lines.size() == m_maxLines - 1;
            const QString rest = text.mid(line.textStart());
            m_lines << (last ? QFontMetrics(m_font).elidedText(rest, Qt::ElideRight, available)
                             : text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        const int h = int(std::ceil(std::max<qsizetype>(1, m_lines.size()) * m_lineHeight));
        // Setting the height can raise another resize event and so relayout() again; the
        // comparison ends that loop.
        if (h != height()) setFixedHeight(h);
        update();
    }

    QFont m_font;
    double m_lineHeight;
    int m_maxLines;
    QStringList m_lines;
};

// "新增" and "删除" on their backgrounds, then " · 恢复时使用备份原文", at 11 px.
class HistoryDiffLegend final : public QWidget {
public:
    explicit HistoryDiffLegend(QWidget *parent) : QWidget(parent)
    {
        AccessibleInfo::setRole(this, QAccessible::StaticText);
        AccessibleInfo::setLabel(this, QStringLiteral("新增  删除 · 恢复时使用备份原文"));
    }

    QSize sizeHint() const override
    {
        // Must add up the same pieces, with the same 4 px around a word on a background, as
        // paintEvent() draws; otherwise the last text is cut or HistoryComparisonBar decides
        // wrongly when to wrap.
        const QFontMetricsF m(ThemeUtil::uiFont(11));
        const double w = m.horizontalAdvance(QStringLiteral("新增")) + 4 + m.horizontalAdvance(QStringLiteral("  "))
                         + m.horizontalAdvance(QStringLiteral("删除")) + 4
                         + m.horizontalAdvance(QStringLiteral(" · 恢复时使用备份原文"));
        return {int(std::ceil(w)) + 1, 20};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont font = ThemeUtil::uiFont(11);
        const QFontMetricsF m(font);
        p.setFont(font);
        p.setPen(ThemeUtil::mutedTextColor());
        double x = 0;
        // Draws one run at x and moves x past it. An invalid colour stands for no background,
        // which also leaves out the 4 px of padding.
        auto piece = [&](const QString &text, const QColor &background, bool strike) {
            const double w = m.horizontalAdvance(text) + (background.isValid() ? 4 : 0);
            const QRectF box(x, 0, w, height());
            if (background.isValid()) p.fillRect(QRectF(x, (height() - 16) / 2.0, w, 16), background);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
            if (strike) {
                const double y = height() / 2.0 + 0.5;
                p.drawLine(QPointF(x + 2, y), QPointF(x + w - 2, y));
            }
            x += w;
        };
        piece(QStringLiteral("新增"), ThemeUtil::diffAddedBackgroundColor(), false);
        piece(QStringLiteral("  "), QColor(), false);
        piece(QStringLiteral("删除"), ThemeUtil::diffDeletedBackgroundColor(), true);
        piece(QStringLiteral(" · 恢复时使用备份原文"), QColor(), false);
    }
};

// The strip under a backup: "与当前正文对比" and its switch, then the legend while the
// comparison is on, 20 px to the right or, when the strip is too narrow, 8 px below.
class HistoryComparisonBar final : public QWidget {
public:
    HistoryComparisonBar(CustomSwitch *toggle, HistoryDiffLegend *legend, QWidget *parent)
        : QWidget(parent), m_switch(toggle), m_legend(legend)
    {
        m_label = new QLabel(QStringLiteral("与当前正文对比"), this);
        m_label->setFont(ThemeUtil::uiFont(12));
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        m_label->setPalette(palette);
        // Both arrive from HistoryReadingArea without a parent; from here on this bar owns them.
        m_switch->setParent(this);
        m_legend->setParent(this);
        setMinimumHeight(48);
    }

    // Measuring passes false, so asking for a height never moves the children.
    int heightForWidth(int width) const override { return arrange(width, false); }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {400, arrange(width() > 0 ? width() : 400, false)}; }

    // Places the children for the current width and asks for the height that needs.
    void relayout()
    {
        const int wanted = arrange(width(), true);
        // Only a real change reaches the parent layout; the resize that follows finds the height
        // already right and stops.
        if (wanted != minimumHeight()) {
            setMinimumHeight(wanted);
            updateGeometry();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
    }

private:
    // Places the children (when `place`) and gives the strip's height.
    int arrange(int width, bool place) const
    {
        // Decides between one line and two. With a 150 px group and a 200 px legend, one line
        // needs 20 + 150 + 20 + 200 + 20 = 410 px, so a 400 px strip wraps. If the group is 24
        // high, the wrapped content is 24 + 8 + 20 = 52 and the strip 76; unwrapped the strip is
        // 48.
        constexpr int kSide = 20;
        const QSize label = m_label->sizeHint();
        const int groupWidth = label.width() + 10 + CustomSwitch::kWidth;
        const int groupHeight = std::max(label.height(), CustomSwitch::kHeight);
        const QSize legend = m_legend->sizeHint();
        // isHidden() doesn't depend on the parents being visible, so the measure also holds while
        // the dialog isn't on screen yet.
        const bool legendShown = !m_legend->isHidden();
        const bool wrap = legendShown && kSide + groupWidth + 20 + legend.width() + kSide > width;
        const int contentHeight = wrap ? groupHeight + 8 + legend.height() : groupHeight;
        const int height = std::max(48, contentHeight + 24);
        if (place) {
            const int top = (height - contentHeight) / 2;
            m_label->setGeometry(kSide, top + (groupHeight - label.height()) / 2, label.width(), label.height());
            m_switch->setGeometry(kSide + label.width() + 10, top + (groupHeight - CustomSwitch::kHeight) / 2,
                                  CustomSwitch::kWidth, CustomSwitch::kHeight);
            if (wrap) m_legend->setGeometry(kSide, top + groupHeight + 8, legend.width(), legend.height());
            else m_legend->setGeometry(kSide + groupWidth + 20, top + (groupHeight - legend.height()) / 2,
                                       legend.width(), legend.height());
        }
        return height;
    }

    QLabel *m_label;
    CustomSwitch *m_switch;
    HistoryDiffLegend *m_legend;
};

QLabel *historyCentredMessage(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(ThemeUtil::uiFont(13));
    return label;
}

QString historyMessageHtml(const QString &text, int pixelSize)
{
    // Each line is escaped before the join, so only the breaks added here act as markup.
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) lines << line.toHtmlEscaped();
    // The text goes in last, because each arg() call scans the string again and would replace
    // marks inside it.
    return QStringLiteral("<p style=\"line-height:180%; margin:0; color:%1; font-size:%2px\">%3</p>")
        .arg(historyOpaqueOn(ThemeUtil::mutedTextColor(), ThemeUtil::containerColor()).name())
        .arg(pixelSize)
        .arg(lines.join(QStringLiteral("<br/>")));
}

} // namespace

// ---- the reader ---------------------------------------------------------------------------

EditorTextField *makeHistoryReader(RichTextEditingController *text, QWidget *parent)
{
    // The field only uses the text controller, which stays with the caller and is detached before
    // it is destroyed, as ~HistoryBackupPreview() does.
    auto *field = new EditorTextField(parent);
    EditorTextSettings settings;
    settings.fontSizeIndex = 5;   // 16 px
    settings.rowSpacingIndex = 8; // line height 1.8
    settings.wordSpacingIndex = 0;
    settings.fontColor = ThemeUtil::titleColor();
    settings.horizontalMarginIndex = 0;
    settings.bottomMarginIndex = 0;
    settings.isFormatIntent = false;
    settings.characterHighlightModeIndex = 0;
    field->setSettings(settings);
    field->setReadOnly(true);
    field->setBackgroundColor(QColor());
    field->setController(text);
    return field;
}

// ---- backup preview -----------------------------------------------------------------------

HistoryBackupPreview::HistoryBackupPreview(HistoryEntity backup, QWidget *parent)
    : QWidget(parent), m_backup(std::move(backup)), m_text(std::make_unique<RichTextEditingController>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_field = makeHistoryReader(m_text.get(), this);
    column->addWidget(m_field);

    m_titleRow = new QWidget;
    m_title = new QLabel(m_titleRow);
    m_title->setTextFormat(Qt::RichText);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_title->setFont(ThemeUtil::uiFont(18, QFont::DemiBold));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(palette);
    m_empty = new QLabel(m_titleRow);
    m_empty->setTextFormat(Qt::RichText);
    m_empty->setText(historyMessageHtml(QStringLiteral("此版本正文为空"), 14));
    m_empty->hide();
    // 60 is a starting height; placeTitleRow() works out the real one from the wrapped title.
    m_field->setTitleRow(m_titleRow, 60);
    // The title wraps to the viewport's width, so its row must be measured again on each viewport
    // resize.
    m_field->viewport()->installEventFilter(this);
}

HistoryBackupPreview::~HistoryBackupPreview()
{
    // m_text is destroyed with the members, before the QWidget base deletes the child field, so
    // the field has to let go of it first.
    m_field->setController(nullptr);
}

void HistoryBackupPreview::present(const ChapterEntity &current, bool showDiff)
{
    const QString currentTitle = current.title.optional().value_or(QString());
    // HistoryReadingArea::apply() calls this on notifications that may change nothing here;
    // without the early return each would drop a finished comparison and start another. m_shown
    // lets the first call through even when the inputs equal the initial members.
    const bool changed =
        !m_shown || showDiff != m_showDiff || currentTitle != m_currentTitle || current.content != m_currentContent;
    if (!changed) return;
    m_shown = true;
    m_showDiff = showDiff;
    m_currentTitle = currentTitle;
    m_currentContent = current.content;
    // Whatever comparison runs now is for other inputs.
    ++m_generation;
    m_comparisonShown = false;
    m_bodySegments.clear();
    m_titleSegments.clear();
    // The backup is the old side and the chapter the new one, so inserted runs are text the backup
    // lacks. The title is compared right here, the body on the worker.
    if (m_showDiff) m_titleSegments = TextDiff::compute(m_backup.title, m_currentTitle);
    showTitle();
    showPlainBody();
    // Two empty bodies have nothing to compare.
    if (m_showDiff && !(m_backup.content.isEmpty() && m_currentContent.isEmpty())) {
        core::spawnDetached(compareHistoryBackup(QPointer<HistoryBackupPreview>(this), m_generation, m_backup.content,
                                                 m_currentContent),
                            QStringLiteral("HistoryBackupPreview.compare"));
    }
}

bool HistoryBackupPreview::acceptComparison(quint64 generation, const QList<TextDiffSegment> &segments)
{
    // If generation 3 is still running when present() moves on to 4, the answer for 3 is dropped
    // here and the text on screen stays.
    if (generation != m_generation || !m_showDiff) return false;
    m_bodySegments = segments;
    m_comparisonShown = true;
    showSegments(segments);
    return true;
}

void HistoryBackupPreview::showPlainBody()
{
    // The old marks are ranges in the merged text, so they go before the other text comes in.
    m_text->changeComparisonAnnotations({});
    // The version's own text while the comparison is worked out; an empty version
    // compared with a text shows the whole text as inserted once it arrives.
    m_text->setText(m_backup.content, 0);
    // The notice shows for an empty backup, except while a comparison with a non-empty chapter is
    // on its way.
    const bool empty = m_backup.content.isEmpty() && !(m_showDiff && !m_currentContent.isEmpty());
    m_empty->setVisible(empty);
    placeTitleRow();
}

void HistoryBackupPreview::showSegments(const QList<TextDiffSegment> &segments)
{
    // Joins equal, deleted and inserted runs into one text and records where the marked ones lie.
    // Equal "ab", deleted "c" and inserted "de" give "abcde", with a deleted mark on [2, 3) and an
    // inserted one on [3, 5).
    QString merged;
    QList<RichTextAnnotation> marks;
    EditorTextStyle added;
    added.backgroundColor = ThemeUtil::diffAddedBackgroundColor();
    EditorTextStyle deleted;
    deleted.backgroundColor = ThemeUtil::diffDeletedBackgroundColor();
    deleted.decoration = EditorTextStyle::Decoration::lineThrough;
    for (const TextDiffSegment &segment : segments) {
        const int start = int(merged.size());
        merged += segment.text;
        if (segment.kind == TextDiffSegment::Kind::equal) continue;
        RichTextAnnotation mark;
        mark.type = AnnotationType::comparison;
        mark.range = {start, int(merged.size())};
        mark.style = segment.kind == TextDiffSegment::Kind::inserted ? added : deleted;
        marks.append(mark);
    }
    // Replacing the text and resizing the title row can move the view, so the position is read
    // first and put back last.
    const qreal y = m_field->scrollY();
    m_text->setText(merged, 0);
    // The ranges are positions in the merged text, so that text has to be set first.
    m_text->changeComparisonAnnotations(marks);
    m_empty->setVisible(merged.isEmpty());
    placeTitleRow();
    m_field->setScrollY(y);
}

void HistoryBackupPreview::showTitle()
{
    m_title->setText(historyTitleHtml(m_titleSegments, m_backup.title));
    placeTitleRow();
}

void HistoryBackupPreview::placeTitleRow()
{
    // Takes the viewport's width without the field's padding on both sides, and at least 1 px.
    const int width = std::max(1, m_field->viewport()->width() - 2 * int(m_field->horizontalPadding()));
    const int titleHeight = std::max(27, m_title->heightForWidth(width));
    m_title->setGeometry(0, 16, width, titleHeight);
    // A 27 px title gives 16 + 27 + 16 = 59; with a 26 px notice below it the row is 85.
    int height = 16 + titleHeight + 16;
    if (!m_empty->isHidden()) {
        const int emptyHeight = std::max(26, m_empty->heightForWidth(width));
        m_empty->setGeometry(0, height, width, emptyHeight);
        height += emptyHeight;
    }
    // Called on every viewport resize and text change, so the row is handed over again only when
    // its size really differs.
    if (height != m_field->titleRow()->height() || m_titleRow->width() != width) m_field->setTitleRow(m_titleRow, height);
}

bool HistoryBackupPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->viewport() && event->type() == QEvent::Resize) placeTitleRow();
    // The resize is only observed; the field's viewport still gets it.
    return QWidget::eventFilter(watched, event);
}

qreal HistoryBackupPreview::scrollY() const
{
    return m_field->scrollY();
}

void HistoryBackupPreview::setScrollY(qreal y)
{
    m_field->setScrollY(y);
}

QString HistoryBackupPreview::titleText() const
{
    // With a comparison, deleted and inserted runs are both part of the result, as they are on
    // screen.
    if (m_titleSegments.isEmpty()) return m_backup.title;
    QString out;
    for (const TextDiffSegment &segment : m_titleSegments) out += segment.text;
    return out;
}

QString HistoryBackupPreview::bodyText() const
{
    // The merged text once a comparison is shown, otherwise the backup's own.
    return m_text->text();
}

bool HistoryBackupPreview::showsEmptyBody() const
{
    return !m_empty->isHidden();
}

// ---- reading area -------------------------------------------------------------------------

HistoryReadingArea::HistoryReadingArea(std::shared_ptr<ChapterHistoryController> controller,
                                       std::function<void()> restored, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_versionBar = new HistoryVersionBar(m_controller, std::move(restored), this);
    column->addWidget(m_versionBar);

    m_replayTitleBox = new QWidget(this);
    auto *titleRow = new QHBoxLayout(m_replayTitleBox);
    titleRow->setContentsMargins(20, 12, 20, 0);
    m_replayTitle = new HistoryLinesText(18, QFont::DemiBold, 1.5, 2, m_replayTitleBox);
    titleRow->addWidget(m_replayTitle);
    column->addWidget(m_replayTitleBox);

    auto *bodyBox = new QWidget(this);
    // Three pages share this box: the message, the replay preview and the holder for backup
    // previews; apply() picks one.
    m_body = new QStackedLayout(bodyBox);
    m_message = historyCentredMessage(bodyBox);
    m_body->addWidget(m_message);
    // One preview for every frame and segment; touching it pauses the playback.
    const std::weak_ptr<ChapterHistoryController> weakController = m_controller;
    m_replayPreview = new ReplayPreview(
        [weakController] {
            if (auto controller = weakController.lock()) controller->pause();
        },
        bodyBox);
    m_body->addWidget(m_replayPreview);
    m_backupHolder = new QWidget(bodyBox);
    auto *holderLayout = new QVBoxLayout(m_backupHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_backupHolder);
    column->addWidget(bodyBox, 1);

    m_playbackBar = new HistoryPlaybackBar(m_controller, this);
    column->addWidget(m_playbackBar);

    // Weak, so the switch's callback doesn't keep the controller alive.
    const std::weak_ptr<ChapterHistoryController> weak = m_controller;
    m_switch = new CustomSwitch({.value = false, .onChanged = [weak](bool value) {
                                     if (auto c = weak.lock()) c->toggleDiff(value);
                                 }});
    m_switch->setCursor(Qt::PointingHandCursor);
    AccessibleInfo::setLabel(m_switch, QStringLiteral("与当前正文对比"));
    auto *legend = new HistoryDiffLegend(nullptr);
    m_legend = legend;
    m_comparisonBar = new HistoryComparisonBar(m_switch, legend, this);
    column->addWidget(m_comparisonBar);

    m_subscription = m_controller->changes().listen([this] { apply(); });
    apply();
}

HistoryReadingArea::~HistoryReadingArea()
{
    // The callback captures this, so it is cut off before any member is torn down.
    m_subscription.cancel();
}

void HistoryReadingArea::setPickAction(std::function<void()> pick)
{
    m_versionBar->setPickAction(std::move(pick));
}

QString HistoryReadingArea::bodyMessage() const
{
    return m_body->currentWidget() == m_message ? m_messageText : QString();
}

QString HistoryReadingArea::replayTitle() const
{
    if (m_replayTitleBox->isHidden()) return {};
    // The constructor puts a HistoryLinesText into m_replayTitle, which is what makes this cast
    // valid.
    return static_cast<HistoryLinesText *>(m_replayTitle)->text;
}

std::optional<qreal> HistoryReadingArea::storedScroll(qint64 id) const
{
    // A backup gets a position once its preview has been replaced; until then the empty result
    // leaves a new reader where it starts.
    const auto found = m_scrollPositions.constFind(id);
    if (found == m_scrollPositions.cend()) return std::nullopt;
    return found.value();
}

void HistoryReadingArea::keepScroll()
{
    // insert() overwrites, so a backup keeps only its latest position.
    if (m_backupPreview) m_scrollPositions.insert(m_backupPreview->backupId(), m_backupPreview->scrollY());
}

void HistoryReadingArea::apply()
{
    const ChapterHistoryController &c = *m_controller;
    const bool replay = c.view() == ChapterHistoryView::replay;
    const std::optional<ReplayFrame> frame = c.frame();
    m_versionBar->apply();

    m_replayTitleBox->setVisible(replay && frame.has_value());
    if (replay && frame) static_cast<HistoryLinesText *>(m_replayTitle)->setText(frame->title);

    QString message;
    // The message stays empty exactly when there is a frame, so the page choice below can test it
    // instead of the frame.
    if (!frame) {
        if (c.isBusy()) message = QStringLiteral("正在读取…");
        else if (replay)
            message = ReplayPreferences::enabled()
                          ? QStringLiteral("暂无写作回放\n在本机编辑后，会自动记录写作过程。")
                          : QStringLiteral("暂无写作回放\n可在设置中开启“记录写作过程”。");
        else message = QStringLiteral("暂无历史备份\n正文有变化时，会自动保存备份。");
    }

    // The backup view is keyed by the backup: another backup gets a new view, and the one
    // it replaces leaves its scroll position behind.
    const bool showBackup = !replay && frame && c.selectedBackup();
    // The position has to be read before the delete. The pointer is null afterwards, which makes
    // the branch below build the new preview.
    if (m_backupPreview && (!showBackup || m_backupPreview->backupId() != c.selectedBackup()->id)) {
        keepScroll();
        delete m_backupPreview.data();
    }
    if (!message.isEmpty()) {
        if (message != m_messageText) {
            m_messageText = message;
            m_message->setText(historyMessageHtml(message, 13));
        }
        m_body->setCurrentWidget(m_message);
    } else if (replay) {
        m_replayPreview->present(*c.document(), c.selectedSegment() ? c.selectedSegment()->id : QString());
        m_body->setCurrentWidget(m_replayPreview);
    } else if (showBackup) {
        m_body->setCurrentWidget(m_backupHolder);
        if (!m_backupPreview) {
            m_backupPreview = new HistoryBackupPreview(*c.selectedBackup(), m_backupHolder);
            m_backupHolder->layout()->addWidget(m_backupPreview);
            // Filled before it is laid out, since a stored position needs the text it refers to.
            m_backupPreview->present(c.chapter(), c.showDiff());
            // Laid out at its real width before the kept position applies: the reader
            // keeps the text at its top in place when its width changes.
            m_backupPreview->show();
            m_backupHolder->layout()->activate();
            if (const auto stored = storedScroll(m_backupPreview->backupId())) m_backupPreview->setScrollY(*stored);
        } else {
            // Same backup: the view and its position stay, and present() does nothing unless the
            // chapter or the switch changed.
            m_backupPreview->present(c.chapter(), c.showDiff());
        }
    }
    // Cleared once another page is in front, so the next message counts as new and is set again.
    if (m_body->currentWidget() != m_message) m_messageText.clear();

    m_playbackBar->setVisible(replay);
    if (replay) m_playbackBar->apply();
    m_comparisonBar->setVisible(!replay && frame.has_value());
    // The switch follows the controller, also when the change came from elsewhere.
    m_switch->setValue(c.showDiff());
    // True exactly when the legend disagrees with the switch: hidden while comparing, or shown
    // while not. The bar's height depends on the legend, hence the new layout.
    if (m_legend->isHidden() == c.showDiff()) {
        m_legend->setVisible(c.showDiff());
        static_cast<HistoryComparisonBar *>(m_comparisonBar)->relayout();
    }
}
