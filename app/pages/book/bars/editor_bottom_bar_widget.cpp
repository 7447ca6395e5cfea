/*
 * Shows the editor's bottom bar: the strip of quick phrases, a line of writing figures, the clock
 * and two toggle buttons. Changes from the display, the active pane, its text and the config lead
 * to requestRefresh(), which gathers them into one refresh() and holds that back during fast
 * typing. refresh() compares the new figures with those shown and hands changed ones to InfoText,
 * which lays out and repaints as little as it can. The day's plan loads asynchronously and enters
 * through the same refresh. Asynchronous answers check that the bar still exists before touching
 * it.
 */
#include "pages/book/bars/editor_bottom_bar_widget.h"

#include "pages/book/quick_input/book_quick_input_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "data/local/code_word_plan_repository.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/statistic/utils/statistic_display.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QTextLayout>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr QRgb kBottomBarAccentBlue = 0xFF0099FF;

// Null when no config is registered; callers then fall back to the theme's colours or treat the
// option as off.
std::shared_ptr<EditorConfigLogic> bottomBarConfig()
{
    return Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
}

void showBottomBarToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorBottomBarWidget"));
}

// The display over the page's bottom bar controller: its run totals, a clock renewed
// every second, and the plan snapshot loaded through its persistence chain.
QCoro::Task<CodeWordPlanSnapshot> readBottomBarPlanSnapshot()
{
    QCoro::Task<CodeWordPlanSnapshot> load = CodeWordPlanRepository().loadSnapshot(WriterSession::capture());
    CodeWordPlanSnapshot snapshot = co_await std::move(load);
    co_return snapshot;
}

// Works without a controller too: the figures are then the defaults of EditorBottomBarNumbers, the
// plan is read directly, and the clock still ticks.
class PageBottomBarDisplay final : public EditorBottomBarDisplay {
public:
    PageBottomBarDisplay()
    {
        if (Get::isRegistered<EditorBottomBarLogic>()) {
            m_logic = Get::find<EditorBottomBarLogic>();
            // The controller's changes are passed on through m_changes, so the bar needs one
            // subscription for both controller and clock.
            m_forward = m_logic->changes().listen([this] { m_changes.notify(); });
        }
        m_clock = core::Scheduler::instance().every(1000, [this] { m_changes.notify(); });
    }
    EditorBottomBarNumbers numbers() const override
    {
        EditorBottomBarNumbers n;
        if (!m_logic) return n;
        const auto &totals = m_logic->accumulator();
        n.writingWordCount = totals.typedWords();
        n.writingTime = totals.writingSeconds();
        // Integer division drops the fraction: 1,999,999 microseconds count as 1 second.
        n.focusSeconds = totals.focusMicros() / 1000000;
        n.idleSeconds = totals.idleMicros() / 1000000;
        // Summed from the whole seconds above, so the session time shown equals focus plus idle
        // exactly.
        n.sessionSeconds = n.focusSeconds + n.idleSeconds;
        n.todayPlanAdditionalWordCount = totals.todayPlanAdditionalWordCount();
        return n;
    }
    // Formatted once a second: the bar asks on every key.
    QString timeText() const override
    {
        const qint64 now = TimeUtil::currentMilliseconds();
        const qint64 second = now / 1000;
        // The null test covers the first call, before any text has been formatted.
        if (second != m_timeSecond || m_time.isNull()) {
            m_timeSecond = second;
            m_time = TimeUtil::format(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        return m_time;
    }
    EditorChangeNotifier &changes() override { return m_changes; }
    QCoro::Task<CodeWordPlanSnapshot> loadCodeWordPlanSnapshot() override
    {
        if (!m_logic) {
            QCoro::Task<CodeWordPlanSnapshot> direct = readBottomBarPlanSnapshot();
            CodeWordPlanSnapshot snapshot = co_await std::move(direct);
            co_return snapshot;
        }
        // Through the controller, which is handed the reading function and decides when to run it.
        std::function<QCoro::Task<CodeWordPlanSnapshot>()> loader = &readBottomBarPlanSnapshot;
        QCoro::Task<CodeWordPlanSnapshot> chained = m_logic->loadCodeWordPlanSnapshot(loader);
        CodeWordPlanSnapshot snapshot = co_await std::move(chained);
        co_return snapshot;
    }

private:
    std::shared_ptr<EditorBottomBarLogic> m_logic;
    // Declared before m_forward and m_clock and so destroyed after them, as the callbacks of both
    // notify it.
    EditorChangeNotifier m_changes;
    EditorChangeNotifier::Subscription m_forward;
    core::TimerHandle m_clock;
    // Mutable because timeText() is const but caches the last formatted second.
    mutable qint64 m_timeSecond = 0;
    mutable QString m_time;
};

// The coroutine holds the display by shared pointer, so the display outlasts the load even when
// the bar is closed meanwhile. The bar itself is only watched through `alive`.
QCoro::Task<> loadBottomBarPlan(std::shared_ptr<EditorBottomBarDisplay> display, std::weak_ptr<int> alive, int load,
                                std::function<void(int, CodeWordPlanSnapshot)> apply)
{
    CodeWordPlanSnapshot snapshot;
    try {
        QCoro::Task<CodeWordPlanSnapshot> loading = display->loadCodeWordPlanSnapshot();
        snapshot = co_await std::move(loading);
    } catch (...) {
        // A failed read is logged and applies nothing, so the bar keeps the plan it last showed.
        LogUtil::w(QStringLiteral("今日码字计划读取失败：") + core::describeException(std::current_exception()));
        co_return;
    }
    // Checked after the wait, because `apply` uses the bar, which may have been destroyed while
    // the plan was loading.
    if (alive.lock()) apply(load, snapshot);
}

// The strip's phrases sit on the bar's own colour.
class BottomBarStripItems final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto config = bottomBarConfig();
        p.fillRect(rect(), config ? config->chromeSurfaceColor() : ThemeUtil::containerColor());
    }
};

// Switches the theme, then redraws the bar when it is still shown.
QCoro::Task<> switchBottomBarTheme(QPointer<EditorBottomBarWidget> bar)
{
    QCoro::Task<> switching = ThemeUtil::switchThemeMode();
    co_await std::move(switching);
    // The QPointer turns null if the bar is destroyed during the switch.
    if (bar) bar->refresh();
}

} // namespace

std::shared_ptr<EditorBottomBarDisplay> EditorBottomBarDisplay::forPage()
{
    return std::make_shared<PageBottomBarDisplay>();
}

// ---- the text --------------------------------------------------------------------------------

static_assert(EditorBottomBarWidget::kMaxSpeed == StatisticDisplay::kMaxSpeed, "one cap for the bar and the page");

qint64 EditorBottomBarWidget::speed(qint64 words, qint64 seconds)
{
    // The statistics page shows the same figure for the same words and seconds.
    return StatisticDisplay::speed(words, seconds);
}

// The order in the list is the order on screen; the rank decides only which field goes first when
// room is short, the lowest one. Ranks are unique, so the choice is clear.
QList<EditorBottomBarWidget::InfoField> EditorBottomBarWidget::infoFields(const TextInput &input)
{
    // The ranks: the chapter's count matters most, the idle time least.
    QList<InfoField> fields;
    const EditorBottomBarNumbers &n = input.numbers;
    if (input.showSpeed) {
        fields.append({QStringLiteral("码字: ") + QString::number(n.writingWordCount) + QStringLiteral("字"), 6});
        // Speed is figured over the writing time, not over the longer session time shown in the
        // next field.
        fields.append({QStringLiteral("速度: ") + QString::number(speed(n.writingWordCount, n.writingTime))
                           + QStringLiteral("字/时"),
                       5});
        fields.append({QStringLiteral("时长: ") + StatisticDisplay::duration(n.sessionSeconds), 3});
        fields.append({QStringLiteral("摸鱼: ") + StatisticDisplay::duration(n.idleSeconds), 1});
        fields.append({QStringLiteral("专注: ") + StatisticDisplay::duration(n.focusSeconds), 2});
    }
    if (input.showPlan && input.plan.plan().has_value()) {
        // Words already in the plan plus those the running totals add: 1800 + 250 against a target
        // of 2000 reads "2050 / 2000 ✓".
        const qint64 today = input.plan.todayWords() + n.todayPlanAdditionalWordCount;
        const qint64 target = input.plan.plan()->dailyTarget;
        QString plan = QStringLiteral("今日计划: ") + QString::number(today) + QStringLiteral(" / ") + QString::number(target);
        if (today >= target) plan += QStringLiteral(" ✓");
        fields.append({plan, 7});
    }
    if (input.showWordCount) {
        QString words = QStringLiteral("本章字数: ");
        // With a selection the figure reads selected/chapter, for example "120/3500".
        if (input.selectionWords) words += QString::number(*input.selectionWords) + QStringLiteral("/");
        words += QString::number(input.chapterWordCount);
        fields.append({words, 8});
        // Depends on the word count being shown. 2500 words at 30 per thousand give 75.00; a rate
        // of 0 leaves the field out.
        if (input.feePer1kWords > 0) {
            const double fee = double(input.chapterWordCount) / 1000.0 * input.feePer1kWords;
            fields.append({QStringLiteral("稿费: ￥") + QString::number(fee, 'f', 2), 4});
        }
    }
    return fields;
}

QString EditorBottomBarWidget::infoText(const TextInput &input)
{
    QStringList parts;
    for (const InfoField &field : infoFields(input)) parts << field.text;
    return parts.join(QStringLiteral(" | "));
}

// Drops the field of lowest rank and measures again until the line fits. With every field present,
// idle time (1) goes first, then focus (2), duration (3) and fee (4). The last field left is never
// dropped but shortened with an ellipsis.
QString EditorBottomBarWidget::fittedInfoLine(const QList<InfoField> &fields, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QList<InfoField> kept = fields;
    auto joined = [&kept] {
        QStringList parts;
        for (const InfoField &field : kept) parts << field.text;
        return parts.join(QStringLiteral(" | "));
    };
    QString line = joined();
    while (kept.size() > 1 && metrics.horizontalAdvance(line) > width) {
        qsizetype lowest = 0;
        for (qsizetype i = 1; i < kept.size(); ++i)
            if (kept[i].rank < kept[lowest].rank) lowest = i;
        kept.removeAt(lowest);
        line = joined();
    }
    if (metrics.horizontalAdvance(line) <= width) return line;
    // A widget not yet laid out may yield a negative width; elidedText() gets 0 instead.
    return metrics.elidedText(line, Qt::ElideRight, std::max(0, width));
}

// ---- parts -------------------------------------------------------------------------------------

// The information text: one line, aligned right; where it is too narrow (a side panel
// takes the room) the least important fields give way first.
//
// A key changes a field or two of the line (the words typed, the chapter's count): each
// field keeps its laid-out text, only a changed field is laid out again, and only the
// fields that changed or moved are drawn again.
class EditorBottomBarWidget::InfoText final : public QWidget {
public:
    explicit InfoText(QWidget *parent) : QWidget(parent)
    {
        setFont(ThemeUtil::uiFont(kInfoPx));
        // Ignored makes the layout disregard the text's own width, so a long line cannot push the
        // clock and buttons out of the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    // Picks the cheapest of three ways: nothing when texts and ranks are the same, an exchange in
    // place when only texts differ, else a full relayout. Fields are compared by position, so a
    // differing rank means another field stands there.
    void setFields(const QList<InfoField> &fields)
    {
        if (fields.size() == m_fields.size()) {
            bool sameRanks = true;
            bool changed = false;
            for (qsizetype i = 0; i < fields.size() && sameRanks; ++i) {
                sameRanks = fields[i].rank == m_fields[i].rank;
                changed = changed || fields[i].text != m_fields[i].text;
            }
            if (sameRanks && !changed) return;
            // An elided line has no items to exchange, so it goes through relayout().
            if (sameRanks && m_elided.isEmpty() && replaceInPlace(fields)) return;
        }
        m_fields = fields;
        relayout();
    }
    QString line() const { return m_fields.isEmpty() ? QString() : fittedInfoLine(m_fields, font(), width()); }

    // The bar's surface beneath the text. An opaque one is drawn here, so that a changed
    // figure repaints only this widget, not the bar and the row under it as well.
    void setSurface(const QColor &surface)
    {
        if (surface == m_surface) return;
        m_surface = surface;
        // Qt then skips painting what lies beneath this widget, which holds only if paintEvent()
        // covers each pixel; a translucent surface therefore must not set it.
        setAttribute(Qt::WA_OpaquePaintEvent, surface.alpha() == 255);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const bool opaque = testAttribute(Qt::WA_OpaquePaintEvent);
        if (!opaque && m_items.isEmpty() && m_elided.isEmpty()) return;
        QPainter p(this);
        // Needed even when there is no text, because the opaque attribute promises that the whole
        // exposed area is filled.
        if (opaque) p.fillRect(event->rect(), m_surface);
        if (m_items.isEmpty() && m_elided.isEmpty()) return;
        p.setPen(ThemeUtil::titleColor());
        p.setFont(font());
        if (!m_elided.isEmpty()) {
            p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_elided);
            return;
        }
        // Only the fields of the region asked for (a key's two figures may lie far apart).
        const QRegion dirty = event->region();
        for (const Item &item : std::as_const(m_items)) {
            if (!dirty.intersects(itemRect(item))) continue;
            for (const Piece::Run &run : item.text->runs)
                if (dirty.intersects(runRect(item, run))) run.layout->draw(&p, QPointF(item.x + run.x, m_top));
        }
    }
    // The text is aligned right, so a new width moves all items and may drop or bring back fields.
    void resizeEvent(QResizeEvent *) override { relayout(true); }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            // Both caches hold text shaped with the old font and must be emptied before the layout
            // is redone.
            m_layouts.clear();
            m_runs.clear();
            relayout(true);
        }
    }

private:
    // One field's text laid out on one line, shared by the items that show it. The text
    // is laid out in runs, each shaped once: a key changes the digits of a figure, and
    // nothing of it is shaped again (the UI font's digits have one width and no kerning).
    struct Piece {
        // `x` counts from the start of the piece, and the layout may be shared with other pieces,
        // so neither holds a position in the widget.
        struct Run {
            std::shared_ptr<QTextLayout> layout;
            qreal x = 0;
        };
        QString text;
        qreal width = 0;
        QVarLengthArray<Run, 4> runs;
    };
    using Layout = std::shared_ptr<const Piece>;
    // A piece placed on the line, with `x` in widget coordinates. Separators share one piece, each
    // with its own item.
    struct Item {
        Layout text;
        qreal x = 0;
        qreal width = 0;
        // The field shown (-1: a separator).
        qsizetype field = -1;
    };

    QRect itemRect(const Item &item) const
    {
        // Rounds out to whole pixels and adds one on each side for glyph edges: x 10.4 and width
        // 20.2 cover 10 to 31, and become 9 to 32.
        return QRectF(item.x, 0, item.width, height()).toAlignedRect().adjusted(-1, 0, 1, 0);
    }
    // A run of an item, with the pixel either side its edges may touch.
    QRect runRect(const Item &item, const Piece::Run &run) const
    {
        return QRectF(item.x + run.x, 0, runWidth(*run.layout), height()).toAlignedRect().adjusted(-1, 0, 1, 0);
    }

    // One run laid out on one line; an inner run keeps its trailing spaces, as they
    // count within the whole text.
    std::shared_ptr<QTextLayout> laidOutRun(const QString &text, bool last)
    {
        // The same text may need two layouts, one counting its trailing spaces and one not. The
        // separator character added to the key of an inner run keeps the two apart in m_runs.
        const QString key = last ? text : text + QChar(QChar::LineSeparator);
        auto found = m_runs.constFind(key);
        if (found != m_runs.constEnd()) return *found;
        auto layout = std::make_shared<QTextLayout>(text, font());
        if (!last) {
            QTextOption option = layout->textOption();
            // Without this the space in ": " would not count, and the digits after it would start
            // too far left.
            option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
            layout->setTextOption(option);
        }
        // QTextLayout normally discards most of its shaping data after endLayout(); keeping it
        // makes the repeated draws cheap.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        // Sets the line by character count, not by a pixel width, so the run stays on one line.
        if (line.isValid()) line.setNumColumns(int(text.size()));
        layout->endLayout();
        m_runs.insert(key, layout);
        return layout;
    }
    static qreal runWidth(const QTextLayout &layout)
    {
        return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
    }

    // The laid-out text of `text`, kept while the line shows it.
    Layout laidOut(const QString &text)
    {
        auto found = m_layouts.constFind(text);
        if (found != m_layouts.constEnd()) return *found;
        auto piece = std::make_shared<Piece>();
        piece->text = text;
        // Runs: each digit on its own (a figure's digits come from ten cached layouts),
        // the other Latin characters, the other characters.
        auto kind = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9' ? 0 : c.unicode() < 0x80 ? 1 : 2; };
        // Cuts the text where the kind changes, with each digit alone: "速度: 12字" becomes "速度", ":
        // ", "1", "2" and "字". Each run starts at the width gathered so far.
        qsizetype start = 0;
        while (start < text.size()) {
            const int runKind = kind(text[start]);
            qsizetype end = start + 1;
            while (runKind != 0 && end < text.size() && kind(text[end]) == runKind) ++end;
            auto run = laidOutRun(text.mid(start, end - start), end == text.size());
            piece->runs.append({run, piece->width});
            piece->width += runWidth(*run);
            start = end;
        }
        // Cached at once, even if the caller then gives up; the next relayout() drops entries that
        // are not used.
        m_layouts.insert(text, piece);
        return piece;
    }
    static qreal widthOf(const Layout &layout) { return layout->width; }
    // The runs are kept while a field shown uses them; a figure's old digits go.
    void forgetUnusedRuns()
    {
        // Up to 64 runs are kept whether used or not, so digits that come back are found ready and
        // the nested search below runs rarely.
        if (m_runs.size() <= kKeptRuns) return;
        QHash<QString, std::shared_ptr<QTextLayout>> used;
        // m_layouts must already be reduced to the current texts, so both callers prune it before
        // calling.
        for (const Layout &piece : std::as_const(m_layouts))
            for (const Piece::Run &run : piece->runs)
                for (auto it = m_runs.cbegin(); it != m_runs.cend(); ++it)
                    if (it.value() == run.layout) used.insert(it.key(), it.value());
        m_runs = used;
    }
    static constexpr qsizetype kKeptRuns = 64;

    // A key changes a figure or two, mostly without changing its width (the digits of
    // the UI font are of one width): then nothing moves, and only the changed fields are
    // laid out and drawn again. False, with nothing changed, when a width differs.
    bool replaceInPlace(const QList<InfoField> &fields)
    {
        // Collected first and applied only after all fields have passed, so that returning false
        // leaves fields and items as they were.
        QVarLengthArray<std::pair<qsizetype, Layout>, 4> replaced;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].text == m_fields[i].text) continue;
            const Layout old = m_layouts.value(m_fields[i].text);
            // The old text may have left the cache, for instance that of a field dropped for lack
            // of room; then the full relayout takes over.
            if (!old) return false;
            Layout now = laidOut(fields[i].text);
            // With digits of equal width, "1999" to "2000" stays in place, while "999" to "1000"
            // needs a relayout because everything left of it shifts.
            if (widthOf(now) != widthOf(old)) return false;
            replaced.append({i, std::move(now)});
        }
        for (const auto &[field, layout] : replaced) {
            m_layouts.remove(m_fields[field].text);
            m_fields[field].text = fields[field].text;
            for (Item &item : m_items) {
                // Separators carry -1 and never match. A field dropped for lack of room has no
                // item, so only its stored text changes.
                if (item.field != field) continue;
                const Layout was = std::exchange(item.text, layout);
                // The same runs at the same places: only the digits that changed.
                if (was->runs.size() != layout->runs.size()) {
                    // Runs can be compared pairwise only when their numbers agree; otherwise the
                    // whole item is repainted.
                    update(itemRect(item));
                    continue;
                }
                for (qsizetype r = 0; r < layout->runs.size(); ++r) {
                    const Piece::Run &now = layout->runs[r];
                    const Piece::Run &old = was->runs[r];
                    // Comparing pointers is enough, as equal runs come from the same cached
                    // layout. From "码字: 1234字" to "码字: 1235字" only the last digit's run is
                    // repainted.
                    if (now.layout == old.layout && now.x == old.x) continue;
                    update(runRect(item, now).united(runRect(item, old)));
                }
            }
        }
        // Another field may show the same text as the one replaced: keep what is shown.
        for (const Item &item : std::as_const(m_items)) m_layouts.insert(item.text->text, item.text);
        forgetUnusedRuns();
        return true;
    }

    // Places the fields that fit from the right edge; repaints what changed (all of it
    // when `whole`).
    void relayout(bool whole = false)
    {
        // Kept to find out afterwards which items really moved or changed.
        const QList<Item> before = m_items;
        const QString elidedBefore = m_elided;
        m_items.clear();
        m_elided.clear();
        QHash<QString, Layout> used;
        // Notes each text as used, including fields that are dropped below, so their layouts are
        // at hand when the room returns or their text changes.
        auto take = [&](const QString &text) {
            Layout layout = laidOut(text);
            used.insert(text, layout);
            return layout;
        };
        const Layout separator = take(QStringLiteral(" | "));
        struct Kept {
            int rank = 0;
            qsizetype field = -1;
            Layout layout;
        };
        QVarLengthArray<Kept, 8> kept;
        for (qsizetype i = 0; i < m_fields.size(); ++i) kept.append({m_fields[i].rank, i, take(m_fields[i].text)});
        auto total = [&] {
            qreal sum = 0;
            // One separator fewer than fields: it is counted only from the second field on.
            for (qsizetype i = 0; i < kept.size(); ++i) sum += widthOf(kept[i].layout) + (i > 0 ? widthOf(separator) : 0);
            return sum;
        };
        qreal sum = total();
        // The same rule as in fittedInfoLine(), by which line() reports the visible text; a change
        // to one has to be made in the other.
        while (kept.size() > 1 && sum > width()) {
            qsizetype lowest = 0;
            for (qsizetype i = 1; i < kept.size(); ++i)
                if (kept[i].rank < kept[lowest].rank) lowest = i;
            kept.erase(kept.begin() + lowest);
            sum = total();
        }
        if (!kept.isEmpty() && sum > width()) {
            // Even the last field is too wide: m_items stays empty and paintEvent() draws this
            // shortened text instead.
            m_elided = fittedInfoLine(m_fields, font(), width());
        } else {
            // Starts so that the last field ends at the right edge: a sum of 310 in a width of 400
            // starts at 90.
            qreal x = width() - sum;
            for (qsizetype i = 0; i < kept.size(); ++i) {
                if (i > 0) {
                    m_items.append({separator, x, widthOf(separator), -1});
                    x += widthOf(separator);
                }
                m_items.append({kept[i].layout, x, widthOf(kept[i].layout), kept[i].field});
                x += widthOf(kept[i].layout);
            }
        }
        // Only the texts shown stay laid out.
        m_layouts = used;
        forgetUnusedRuns();
        // Centres the line vertically by the font's height; paintEvent() draws all runs from this
        // top.
        m_top = (height() - QFontMetricsF(font()).height()) / 2;

        // The comparison by position below works only between two lists of items of equal length;
        // in the other cases all is repainted.
        if (whole || !elidedBefore.isEmpty() || !m_elided.isEmpty() || before.size() != m_items.size()) {
            update();
            return;
        }
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const Item &now = m_items[i];
            const Item &was = before[i];
            if (now.x == was.x && now.width == was.width && now.text->text == was.text->text) continue;
            // Takes in the old place too, so that what was drawn there is cleared.
            update(itemRect(now).united(itemRect(was)));
        }
    }

    QList<InfoField> m_fields;
    QList<Item> m_items;
    QString m_elided;
    QHash<QString, Layout> m_layouts;
    QHash<QString, std::shared_ptr<QTextLayout>> m_runs;
    qreal m_top = 0;
    QColor m_surface;
};

// A 35 px wide icon button, blue while its state is on.
class EditorBottomBarWidget::IconButton final : public MouseHover {
public:
    IconButton(QString icon, std::function<void()> onTap, QWidget *parent)
        : MouseHover(Params{.cursor = Qt::PointingHandCursor}, parent), m_icon(std::move(icon))
    {
        setFixedSize(kButtonWidth, kRowHeight);
        setOnTap([fn = std::move(onTap)](MouseHover *, QPoint) { fn(); });
    }
    void setActive(bool active)
    {
        // refresh() sets the state each time it runs, so an unchanged one must not cause a
        // repaint.
        if (active == m_active) return;
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Only the hover background is filled here; otherwise the bar's surface shows through
        // behind the icon.
        if (hovering()) {
            const auto config = bottomBarConfig();
            p.fillRect(rect(), config ? config->chromeHoverColor() : ThemeUtil::containerSeparatorColor());
        }
        SvgAssetWidget::paint(p, QRectF(rect()), m_icon, kButtonIconPx,
                              m_active ? QColor::fromRgba(kBottomBarAccentBlue) : ThemeUtil::titleColor());
    }
    void hoverChanged() override { update(); }

private:
    QString m_icon;
    bool m_active = false;
};

// ---- the bar -------------------------------------------------------------------------------------

EditorBottomBarWidget::EditorBottomBarWidget(std::shared_ptr<EditorBottomBarDisplay> display, QWidget *parent)
    : QWidget(parent), m_display(display ? std::move(display) : EditorBottomBarDisplay::forPage())
{
    setObjectName(QStringLiteral("EditorBottomBarWidget"));
    auto *column = new QVBoxLayout(this);
    // The top pixel stays free for the border line that paintEvent() draws there.
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);

    // The quick-input strip.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("EditorQuickInputStrip"));
    m_strip->setFixedHeight(kRowHeight);
    auto *stripRow = new QHBoxLayout(m_strip);
    // The bottom pixel stays free of child widgets, so the dividing line the bar draws at the
    // strip's lower edge remains visible.
    stripRow->setContentsMargins(0, 0, 10, 1);
    stripRow->setSpacing(0);
    m_stripScroll = new QScrollArea(m_strip);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setWidgetResizable(true);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stripItems = new BottomBarStripItems;
    // The bar's own colour shows through the scroll area.
    QPalette clear = m_stripScroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_stripScroll->setPalette(clear);
    m_stripScroll->viewport()->setPalette(clear);
    m_stripItems->setPalette(clear);
    m_stripItems->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_stripItems);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(0);
    // Called after the layout is installed: QScrollArea does not show a widget whose layout is
    // added later. The scroll area takes ownership of the items widget here.
    m_stripScroll->setWidget(m_stripItems);
    m_stripScroll->viewport()->setAutoFillBackground(false);
    m_stripScroll->setAutoFillBackground(false);
    stripRow->addWidget(m_stripScroll, 1);
    auto *add = new IconButton(QStringLiteral("assets/svgs/add_circle_stroke.svg"), [this] { showAddQuickInputTextDialog(); }, m_strip);
    add->setObjectName(QStringLiteral("quickInputAdd"));
    add->setAccessibleName(QStringLiteral("添加快捷输入"));
    stripRow->addWidget(add);
    auto *more = new IconButton(QStringLiteral("assets/svgs/more.svg"), [this] { showBookQuickInputDialog(); }, m_strip);
    more->setObjectName(QStringLiteral("quickInputMore"));
    more->setAccessibleName(QStringLiteral("快捷输入"));
    stripRow->addWidget(more);
    column->addWidget(m_strip);

    // The information row.
    m_row = new QWidget(this);
    m_row->setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    m_infoView = new InfoText(m_row);
    // The only stretching part of the row, so the text gets whatever the clock and buttons leave.
    row->addWidget(m_infoView, 1);
    row->addSpacing(10);
    m_clock = new QLabel(m_row);
    m_clock->setObjectName(QStringLiteral("editorBottomBarClock"));
    m_clock->setFont(ThemeUtil::uiFont(kInfoPx));
    row->addWidget(m_clock);
    row->addSpacing(10);
    m_darkButton = new IconButton(QStringLiteral("assets/svgs/night_mode.svg"), [this] { toggleDarkMode(); }, m_row);
    m_darkButton->setAccessibleName(QStringLiteral("深色模式"));
    row->addWidget(m_darkButton);
    m_quickButton = new IconButton(QStringLiteral("assets/svgs/article_quick.svg"), [this] { toggleQuickInput(); }, m_row);
    m_quickButton->setAccessibleName(QStringLiteral("快捷输入"));
    row->addWidget(m_quickButton);
    column->addWidget(m_row);

    // The listeners capture the bar, and their subscriptions are members, so they are given up
    // together with it.
    m_subscriptions.push_back(m_display->changes().listen([this] { requestRefresh(); }));
    if (Get::isRegistered<EditorBodyTabManagerLogic>())
        m_subscriptions.push_back(Get::find<EditorBodyTabManagerLogic>()->changes().listen([this] { requestRefresh(); }));
    // This controller supplies only the phrases, so a change rebuilds the strip and leaves the
    // figures alone.
    if (Get::isRegistered<BookEditorLogic>())
        m_subscriptions.push_back(Get::find<BookEditorLogic>()->changes().listen([this] { rebuildStrip(); }));
    if (auto config = bottomBarConfig())
        connect(config.get(), &EditorConfigLogic::changed, this, [this] { requestRefresh(); });
    // The handlers on the event bus check this before using `this`, as it expires once the bar is
    // gone.
    std::weak_ptr<int> alive = m_alive;
    m_events.push_back(eventBus.on<CodeWordPlanUpdatedEvent>([this, alive](const CodeWordPlanUpdatedEvent &) {
        if (alive.lock()) loadPlanSnapshot();
    }));
    m_events.push_back(eventBus.on<SyncStateUpdateEvent>([this, alive](const SyncStateUpdateEvent &event) {
        // Only a finished sync can have brought a complete plan; its other states are ignored.
        if (alive.lock() && event.status == SyncStatus::finished) loadPlanSnapshot();
    }));
    loadPlanSnapshot();
    // Fills the bar right away; the plan joins through requestRefresh() when its load is done.
    refresh();
}

EditorBottomBarWidget::~EditorBottomBarWidget() = default;

void EditorBottomBarWidget::loadPlanSnapshot()
{
    // Numbers the loads so that an overtaken answer can be told: when load 2 starts before load 1
    // ends, load 1 finds m_planLoads at 2 and is dropped.
    const int load = ++m_planLoads;
    core::spawnDetached(loadBottomBarPlan(m_display, m_alive, load,
                                          [this](int finished, CodeWordPlanSnapshot snapshot) {
                                              // A later load started meanwhile: its answer is the one to show.
                                              if (finished != m_planLoads) return;
                                              m_plan = snapshot;
                                              // Goes into the compared input in place of the plan
                                              // itself, so each applied plan makes the line be
                                              // built again.
                                              ++m_planApplied;
                                              requestRefresh();
                                          }),
                        QStringLiteral("EditorBottomBarWidget.loadPlanSnapshot"));
}

void EditorBottomBarWidget::followActivePane()
{
    auto pane = Get::isRegistered<EditorBodyTabManagerLogic>() ? Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic()
                                                               : nullptr;
    // Also true when there is no pane now and none before. Otherwise the subscriptions below would
    // be renewed at every refresh.
    if (pane == m_followedPane.lock()) return;
    // Held weakly, so the bar does not keep a closed tab alive.
    m_followedPane = pane;
    m_paneSubscription = pane ? pane->changes().listen([this] { requestRefresh(); }) : EditorChangeNotifier::Subscription();
    // The selection and the text of the active pane change the chapter's figures.
    m_bodySubscription = pane ? pane->bodyController().listeners().listen([this] {
        // Must run before requestRefresh(), which decides from the times noted here whether typing
        // is under way.
        noteBodyChange();
        requestRefresh();
    })
                              : EditorChangeNotifier::Subscription();
    if (pane) {
        m_seenBody = &pane->bodyController();
        // Notes the revision at hand, so that changing tabs is not mistaken for a change of the
        // text.
        m_seenTextRevision = pane->bodyController().textRevision();
    } else {
        m_seenBody = nullptr;
    }
}

void EditorBottomBarWidget::noteBodyChange()
{
    const auto pane = m_followedPane.lock();
    if (!pane) return;
    const RichTextEditingController *body = &pane->bodyController();
    const quint64 revision = body->textRevision();
    // The controller also notifies when only the selection moves; the revision is then the same,
    // and it does not count as typing.
    if (body == m_seenBody && revision == m_seenTextRevision) return;
    m_seenBody = body;
    m_seenTextRevision = revision;
    // The last two times are kept because one change alone, such as a paste, should not hold the
    // bar back; requestRefresh() looks at the gap between them.
    m_textChangedBeforeMs = m_textChangedMs;
    m_textChangedMs = core::Clock::instance().monotonicMs();
}

// Takes one of two ways: during typing it sets only the clock and arms a timer, otherwise it posts
// one refresh for all the requests of this moment. Under steady typing the figures still appear
// once kTypingMaxWaitMs has passed since the last refresh.
void EditorBottomBarWidget::requestRefresh()
{
    // Typing: the last two changes of the text came within the quiet time, and the last
    // one just now. The bar waits for the pause (the clock alone keeps its second).
    const qint64 now = core::Clock::instance().monotonicMs();
    // A negative earlier time means there have not been two changes yet, so the first key
    // refreshes normally.
    const bool typing = m_textChangedBeforeMs >= 0 && m_textChangedMs - m_textChangedBeforeMs < kTypingQuietMs
                        && now - m_textChangedMs < kTypingQuietMs;
    if (typing && !m_refreshPending && (m_refreshedMs < 0 || now - m_refreshedMs < kTypingMaxWaitMs)) {
        // The clock's text changes once a second: only then is it set.
        if (QString time = m_display->timeText(); time != m_clockCheckedText) {
            m_clockCheckedText = std::move(time);
            refreshClock(bottomBarConfig().get());
        }
        // One timer serves the whole burst; it is not pushed back by each key.
        if (!m_typingRefresh.isActive()) armTypingRefresh(now);
        return;
    }
    // A key notifies the bar several times (the body, the pane, the statistics) and a
    // burst of keys many more before the next frame: the bar is made once, after them
    // and before that frame is painted (a posted call runs ahead of the repaint).
    if (m_refreshPending) return;
    m_refreshPending = true;
    std::weak_ptr<int> alive = m_alive;
    core::Scheduler::instance().post([this, alive] {
        // A refresh() called directly in the meantime clears the flag, and the posted call then
        // has nothing left to do.
        if (!alive.lock() || !m_refreshPending) return;
        refresh();
    }, this);
}

void EditorBottomBarWidget::armTypingRefresh(qint64 now)
{
    // Due when the keys have paused for the quiet time, or at the longest wait; a key
    // before then leaves the timer as it is, and the timer looks again when it runs.
    qint64 due = m_textChangedMs + kTypingQuietMs;
    // The earlier of the two ends counts. Without a refresh so far there is no longest wait to
    // measure, and only the pause counts.
    if (m_refreshedMs >= 0) due = std::min(due, m_refreshedMs + kTypingMaxWaitMs);
    // At least 1 ms, as the due time may already have passed.
    m_typingRefresh = core::Scheduler::instance().after(std::max<qint64>(1, due - now), [this] {
        const qint64 at = core::Clock::instance().monotonicMs();
        // Keys came while the timer ran and the longest wait is not over: the timer is set again
        // from the newest key.
        if (at - m_textChangedMs < kTypingQuietMs && (m_refreshedMs < 0 || at - m_refreshedMs < kTypingMaxWaitMs)) {
            armTypingRefresh(at);
            return;
        }
        refresh();
    }, this);
}

// Counts the selected words, or gives no value when nothing valid is selected, in which case the
// line shows the chapter's count alone.
std::optional<qint64> EditorBottomBarWidget::selectionWords(const EditorBodyTabLogic &pane)
{
    auto &body = const_cast<EditorBodyTabLogic &>(pane).bodyController();
    const auto &value = body.value();
    // A selection made backwards has its base behind its extent: base 12 and extent 5 give the
    // range 5 to 12.
    const int start = std::min(value.selectionBase, value.selectionExtent);
    const int end = std::max(value.selectionBase, value.selectionExtent);
    if (start < 0 || start == end || !body.isSelectionWithinTextBounds(value.selectionBase, value.selectionExtent))
        return std::nullopt;
    SelectionCount &cached = m_selectionCount;
    // Any of the four differing means a new count. The refresh made each second with an unmoved
    // selection then costs no pass over the text.
    if (cached.controller != &body || cached.revision != body.textRevision() || cached.start != start || cached.end != end) {
        cached = {&body, body.textRevision(), start, end, qint64(StringUtil::getTextContentCountInRange(body.text(), start, end))};
    }
    return cached.words;
}

// Brings all parts up to date, comparing before each change so that an unaltered part is not
// repainted. It may be called directly at any time, since it also settles a posted or delayed
// refresh.
void EditorBottomBarWidget::refresh()
{
    // Cleared before any early return below, so that a later request can post again.
    m_refreshPending = false;
    m_typingRefresh.cancel();
    m_refreshedMs = core::Clock::instance().monotonicMs();
    ++m_refreshes;
    // The statistics of a key are told while its input is formatted, before the body
    // holds it: the body's change refreshes the bar in the same call.
    if (const auto pane = m_followedPane.lock(); pane && pane->isFormattingInput()) return;
    const auto config = bottomBarConfig();
    const bool hidden = config && config->isHideBottomToolBar();
    // Before it has a parent, showing the bar would open it as a window of its own.
    if (parentWidget() || hidden) setVisible(!hidden);
    // While hidden nothing else is worked out; m_shownInput keeps the last state for the
    // comparison when the bar returns.
    if (hidden) return;
    // Must come before m_followedPane is read below, as the active tab may have changed.
    followActivePane();
    const bool showStrip = config && config->isShowQuickInput();
    m_strip->setVisible(showStrip);
    if (showStrip) rebuildStrip();

    auto pane = m_followedPane.lock();
    std::optional<ShownInput> shown;
    // Without a pane or an open chapter `shown` stays empty, which clears the line.
    if (pane && pane->currentChapter()) {
        ShownInput input;
        input.showSpeed = config && config->isShowRealTimeWriteSpeed();
        input.showPlan = config && config->isShowTodayCodeWordPlan();
        input.showWordCount = config && config->isShowWordCount();
        input.numbers = m_display->numbers();
        input.planApplied = m_planApplied;
        // The text as it stands, not the last saved row: a large delete shows at once.
        input.chapterWordCount = pane->bodyWordCount();
        // Counted only when the word count is displayed, as nothing else uses it.
        if (input.showWordCount) input.selectionWords = selectionWords(*pane);
        input.feePer1kWords = config ? config->feePer1kWords() : 0;
        shown = input;
    }
    // Equal input means equal text, so formatting and layout are skipped.
    if (m_shownInput != shown) {
        m_shownInput = shown;
        QString info;
        QList<InfoField> fields;
        if (shown) {
            TextInput input;
            input.showSpeed = shown->showSpeed;
            input.showPlan = shown->showPlan;
            input.showWordCount = shown->showWordCount;
            input.numbers = shown->numbers;
            input.plan = m_plan;
            input.chapterWordCount = shown->chapterWordCount;
            input.selectionWords = shown->selectionWords;
            input.feePer1kWords = shown->feePer1kWords;
            fields = infoFields(input);
            QStringList parts;
            for (const InfoField &field : std::as_const(fields)) parts << field.text;
            info = parts.join(QStringLiteral(" | "));
        }
        m_info = info;
        m_infoView->setFields(fields);
    }
    refreshClock(config.get());
    const QColor clockColor = ThemeUtil::titleColor();
    // Setting a palette makes the label repaint, so it is done only when the colour differs or was
    // merely inherited.
    const QPalette &clockPalette = m_clock->palette();
    if (clockPalette.color(QPalette::WindowText) != clockColor
        || !clockPalette.isBrushSet(QPalette::Active, QPalette::WindowText)) {
        QPalette palette = clockPalette;
        palette.setColor(QPalette::WindowText, clockColor);
        m_clock->setPalette(palette);
    }
    m_darkButton->setActive(isDarkModeButtonActive());
    m_quickButton->setActive(showStrip);
    // Every key refreshes the bar: its own surface is drawn again only when it changed
    // (the figures and buttons redraw themselves).
    const SurfaceLook look = surfaceLook(config.get());
    if (look != m_paintedLook) {
        m_paintedLook = look;
        update();
    }
    // An opaque surface hides the page's background: Qt then leaves it undrawn when a
    // part of the bar repaints.
    if (const bool opaque = look.surface.alpha() == 255; testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    m_infoView->setSurface(look.surface);
    // The clock's second, likewise: on an opaque surface it fills its own background.
    const bool clockOpaque = look.surface.alpha() == 255;
    // Runs after the text colour was set and copies that palette, so both colours are kept.
    if (m_clock->autoFillBackground() != clockOpaque || m_clock->palette().color(QPalette::Window) != look.surface) {
        QPalette palette = m_clock->palette();
        palette.setColor(QPalette::Window, look.surface);
        m_clock->setPalette(palette);
        m_clock->setAutoFillBackground(clockOpaque);
    }
}

void EditorBottomBarWidget::refreshClock(const EditorConfigLogic *config)
{
    // An empty text stands for "clock off" and hides the label.
    const QString time = config && config->isShowSystemTime() ? m_display->timeText() : QString();
    if (m_clock->text() != time) m_clock->setText(time);
    m_clock->setVisible(!time.isEmpty());
}

EditorBottomBarWidget::SurfaceLook EditorBottomBarWidget::surfaceLook() const
{
    return surfaceLook(bottomBarConfig().get());
}

EditorBottomBarWidget::SurfaceLook EditorBottomBarWidget::surfaceLook(const EditorConfigLogic *config) const
{
    // -1 means no dividing line. It changes as the strip is shown or hidden, which makes refresh()
    // repaint the bar.
    const int stripBottom = m_strip->isVisible() ? m_strip->geometry().bottom() : -1;
    if (!config) return {ThemeUtil::containerColor(), ThemeUtil::containerSeparatorColor(), stripBottom};
    // The palette is looked up once for both colours.
    const EditorThemePalette &palette = config->editorThemePalette();
    return {palette.surfaceColor(), palette.dividerColor(), stripBottom};
}

QString EditorBottomBarWidget::visibleInfoLine() const
{
    return m_infoView->line();
}

QString EditorBottomBarWidget::shownClockText() const
{
    // Asks whether the label would show if the bar did, so the answer does not depend on the bar's
    // own window being open.
    return m_clock->isVisibleTo(this) ? m_clock->text() : QString();
}

void EditorBottomBarWidget::rebuildStrip()
{
    const QStringList phrases =
        Get::isRegistered<BookEditorLogic>() ? Get::find<BookEditorLogic>()->quickInputList() : QStringList();
    // The stretch at the end counts as an item, so the count is 0 only before the first build; an
    // empty phrase list is thus built once and then left alone.
    if (phrases == m_stripPhrases && m_stripLayout->count() > 0) return;
    m_stripPhrases = phrases;
    // takeAt() hands over the item, but not its widget, so both are deleted. The stretch has no
    // widget, and deleting null does nothing.
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < phrases.size(); ++i) {
        auto *item = new MouseHover(
            {.cursor = Qt::PointingHandCursor,
             .builder =
                 [text = phrases[i]](MouseHover *, bool hovering) {
                     auto *label = new QLabel;
                     PlainTextLabel::makePlain(label);
                     label->setText(text);
                     label->setFont(ThemeUtil::uiFont(kInfoPx));
                     label->setContentsMargins(10, 0, 10, 0);
                     label->setAlignment(Qt::AlignCenter);
                     QPalette palette = label->palette();
                     palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
                     label->setPalette(palette);
                     if (hovering) {
                         // Looked up when the pointer enters, so the hover colour follows the
                         // config of that moment.
                         const auto config = bottomBarConfig();
                         label->setAutoFillBackground(true);
                         palette.setColor(QPalette::Window,
                                          config ? config->chromeHoverColor() : ThemeUtil::containerSeparatorColor());
                         label->setPalette(palette);
                     }
                     return label;
                 },
             .onTap = [this, i](MouseHover *, QPoint) { tapPhrase(i); }},
            m_stripItems);
        item->setFixedHeight(kRowHeight - 8);
        m_stripLayout->addWidget(item);
    }
    // Pushes the phrases to the left when they do not fill the strip.
    m_stripLayout->addStretch(1);
}

QStringList EditorBottomBarWidget::shownPhrases() const
{
    return m_stripPhrases;
}

void EditorBottomBarWidget::tapPhrase(int index)
{
    if (index < 0 || index >= m_stripPhrases.size()) return;
    // The active tab is asked for at the tap and not taken from m_followedPane, which is brought
    // up to date only in refresh().
    auto pane = Get::isRegistered<EditorBodyTabManagerLogic>() ? Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic()
                                                               : nullptr;
    if (pane) pane->insertTextAtCurrentCursor(m_stripPhrases[index]);
}

void EditorBottomBarWidget::showAddQuickInputTextDialog()
{
    SingleFieldDialog{.title = QStringLiteral("添加快捷输入"),
                      .hintText = QStringLiteral("请输入快捷短语内容"),
                      .confirmText = QStringLiteral("确定"),
                      .maxLength = kQuickInputMaxLength,
                      .storageKey = QStringLiteral("tb_book.name"),
                      .forbidSpaces = false,
                      .onConfirm =
                          [](const QString &text) {
                              if (!Get::isRegistered<BookEditorLogic>()) return;
                              // Surrounding spaces are removed from the phrase before it is added.
                              core::spawnDetached(Get::find<BookEditorLogic>()->addQuickInputText(text.trimmed()),
                                                  QStringLiteral("EditorBottomBarWidget.addQuickInput"));
                          },
                      // The phrases are stored joined by ";": one holding it would come back as two.
                      .extraRefusal = [](const QString &text) -> std::optional<QString> {
                          if (text.contains(QLatin1Char(';')))
                              return QString::fromUtf8(BookEditorLogic::kQuickInputSeparatorRefusal);
                          return std::nullopt;
                      }}
        .show();
}

void EditorBottomBarWidget::showBookQuickInputDialog()
{
    if (!Get::isRegistered<BookEditorLogic>()) return;
    auto editor = Get::find<BookEditorLogic>();
    // The dialog may stay open after the editor's controller is gone, so its callback holds the
    // controller weakly and reloads the list only if it still exists.
    std::weak_ptr<BookEditorLogic> weak = editor;
    BookQuickInputDialog{.bookId = editor->book().id.value(),
                         .onSaved =
                             [weak] {
                                 if (auto logic = weak.lock())
                                     core::spawnDetached(logic->getQuickInputList(),
                                                         QStringLiteral("EditorBottomBarWidget.reloadQuickInput"));
                             }}
        .show();
}

bool EditorBottomBarWidget::isDarkModeButtonActive() const
{
    return ThemeUtil::isDarkMode();
}

bool EditorBottomBarWidget::isQuickInputButtonActive() const
{
    const auto config = bottomBarConfig();
    return config && config->isShowQuickInput();
}

void EditorBottomBarWidget::toggleDarkMode()
{
    core::spawnDetached(switchBottomBarTheme(QPointer<EditorBottomBarWidget>(this)),
                        QStringLiteral("EditorBottomBarWidget.toggleDarkMode"));
}

void EditorBottomBarWidget::toggleQuickInput()
{
    // Without a config there is nowhere to keep the choice, and the click has no effect.
    if (auto config = bottomBarConfig()) config->setIsShowQuickInput(!config->isShowQuickInput());
}

void EditorBottomBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Recorded here as well, so the next refresh() compares with what is really on screen. The
    // look may have changed since it last ran, for example by a resize.
    m_paintedLook = surfaceLook();
    // Fills the whole bar, as refresh() sets the opaque attribute for an opaque surface and Qt
    // then paints nothing beneath.
    p.fillRect(rect(), m_paintedLook.surface);
    p.fillRect(QRect(0, 0, width(), 1), m_paintedLook.border);
    if (m_paintedLook.stripBottom >= 0) p.fillRect(QRect(0, m_paintedLook.stripBottom, width(), 1), m_paintedLook.border);
}
