/*
 * Shows how often a character appears in the book's chapters, with a scan that can be run again
 * from the dialog. The show method creates a BookCharacterAppearanceLogic, and its dialog builder
 * wraps that in a records body, adds the button row and starts the logic last. From then on the
 * logic calls onChanged and the body's refresh pulls the new state, rebuilding rows or buttons
 * only when they differ from what is shown. Taps go back to the logic as detached coroutines. Open
 * bodies are also registered by dialog tag, so that code elsewhere can reach the logic or a named
 * widget.
 */
#include "pages/book/characters/appearance/book_character_appearance_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "pages/book/characters/character_loading_ring.h"
#include "utils/character/character_copy.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

class AppearanceRecordsBody;

// Maps a dialog tag to its open body. Entries are not removed when a body goes: the QPointer turns
// null by itself, so a lookup for a closed dialog gives null just like an unknown tag. Opening the
// same tag again replaces the entry.
QHash<QString, QPointer<AppearanceRecordsBody>> &appearanceOpenBodies()
{
    static QHash<QString, QPointer<AppearanceRecordsBody>> bodies;
    return bodies;
}

// Keeps the alpha in the style sheet colour: black at alpha 128 becomes "#80000000".
QString appearanceCssOf(const QColor &c) { return c.name(QColor::HexArgb); }

// The format is fixed to plain text because titles come from the user's book, and a label left to
// detect the format could read them as markup.
QLabel *appearancePlainLabel(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(appearanceCssOf(colour)));
    return label;
}

// 2 px high with rounded ends: filled to a fraction, or a moving segment without one.
class AppearanceScanBar : public QWidget {
public:
    AppearanceScanBar()
    {
        setObjectName(QStringLiteral("appearanceScanBar"));
        setFixedHeight(2);
    }
    // No value means the total is unknown, and the bar then shows the moving segment instead of a
    // filled part.
    void setProgress(std::optional<double> fraction)
    {
        m_fraction = fraction;
        update();
    }
    std::optional<double> progress() const { return m_fraction; }

protected:
    void showEvent(QShowEvent *) override
    {
        // Restarting the clock on each show makes the segment enter from the left edge again.
        m_started = core::Clock::instance().monotonicMs();
        // The timer repaints about 60 times a second, but only without a fraction. With one, the
        // picture changes only in setProgress, which asks for its own repaint.
        m_tick = core::Scheduler::instance().every(16, [this] {
            if (!m_fraction) update();
        }, this);
    }
    // A hidden bar needs no ticks; the next showEvent starts a new timer.
    void hideEvent(QHideEvent *) override { m_tick.cancel(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(QColor::fromRgba(0xFF0099FF));
        if (m_fraction) {
            // The clamp keeps the filled part within the bar even if the count passes the total.
            p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(*m_fraction, 0.0, 1.0), height()), 2, 2);
            return;
        }
        // Goes from 0 up to 1 every 1400 ms and then starts over.
        const double phase = std::fmod((core::Clock::instance().monotonicMs() - m_started) / 1400.0, 1.0);
        const double segment = width() * 0.3;
        // The segment travels from just outside the left edge to just outside the right one, so
        // the jump back is not seen. For a bar 300 px wide the segment is 90 px: x is -90 at phase
        // 0, -90 + 390 * 0.5 = 105 after 700 ms, and close to 300 at the end.
        const double x = -segment + (width() + segment) * phase;
        p.drawRoundedRect(QRectF(x, 0, segment, height()), 2, 2);
    }

private:
    std::optional<double> m_fraction;
    core::TimerHandle m_tick;
    qint64 m_started = 0;
};

// The statistics box: three cells, each a value over its label.
class AppearanceStatsBox : public QWidget {
public:
    AppearanceStatsBox()
    {
        setObjectName(QStringLiteral("appearanceStats"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 14, 0, 14);
        row->setSpacing(0);
        for (int i = 0; i < 3; ++i) {
            // Dividers go between cells only, so the first cell has none before it.
            if (i > 0) {
                auto *line = new QWidget;
                line->setFixedSize(1, 28);
                line->setAttribute(Qt::WA_StyledBackground);
                line->setStyleSheet(QStringLiteral("background:%1").arg(appearanceCssOf(ThemeUtil::containerSeparatorColor())));
                row->addWidget(line, 0, Qt::AlignVCenter);
            }
            auto *cell = new QVBoxLayout;
            cell->setSpacing(4);
            m_values[i] = appearancePlainLabel(QString(), 16, ThemeUtil::titleColor(), QFont::Medium);
            m_values[i]->setAlignment(Qt::AlignHCenter);
            m_labels[i] = appearancePlainLabel(QString(), 10, ThemeUtil::mutedTextColor());
            m_labels[i]->setAlignment(Qt::AlignHCenter);
            cell->addWidget(m_values[i]);
            cell->addWidget(m_labels[i]);
            // An equal stretch gives the three cells the same share of the width, whatever their
            // text.
            row->addLayout(cell, 1);
        }
        // These object names are what openPart searches by, so renaming one breaks lookups that
        // use it.
        m_values[0]->setObjectName(QStringLiteral("appearanceMentions"));
        m_values[1]->setObjectName(QStringLiteral("appearanceChapters"));
        m_values[2]->setObjectName(QStringLiteral("appearanceProgress"));
    }
    void setCell(int i, const QString &label, const QString &value)
    {
        m_labels[i]->setText(label);
        m_values[i]->setText(value);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = ThemeUtil::placeholderColor();
        // Scales the theme colour's own alpha instead of replacing it: an opaque colour ends at
        // 0.2, one at 0.5 ends at 0.1.
        fill.setAlphaF(fill.alphaF() * 0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QLabel *m_values[3]{};
    QLabel *m_labels[3]{};
};

// A line of the list that reacts to the pointer: the page colour under it, a hand, a click.
MouseHover *appearanceHoverLine(const QString &objectName, std::function<QWidget *()> build, std::function<void()> onTap)
{
    // The build function must return a new widget on each call, because the builder names and
    // styles the result for the hover state it was given.
    auto *line = new MouseHover({.cursor = Qt::PointingHandCursor,
                                 .builder = [build, objectName](MouseHover *, bool hovering) -> QWidget * {
                                     QWidget *w = build();
                                     w->setObjectName(objectName + QStringLiteral("Fill"));
                                     w->setAttribute(Qt::WA_StyledBackground);
                                     // The id selector limits the background to this one widget,
                                     // so the labels inside do not inherit it. For the line
                                     // "appearanceRow0" the rule addresses "#appearanceRow0Fill".
                                     w->setStyleSheet(QStringLiteral("#%1Fill{background:%2}")
                                                          .arg(objectName, hovering ? appearanceCssOf(ThemeUtil::pageBgColor())
                                                                                    : QStringLiteral("transparent")));
                                     return w;
                                 },
                                 .onTap = [onTap](MouseHover *, QPoint) {
                                     if (onTap) onTap();
                                 }});
    line->setObjectName(objectName);
    return line;
}

QWidget *appearanceSeparator()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background:%1").arg(appearanceCssOf(ThemeUtil::containerSeparatorColor())));
    return line;
}

// The dialog's content, built from two nested stacks. The outer one switches between the loading
// ring (0) and the results (1); inside the results, the inner one switches between the scrolling
// rows (0) and the empty hint (1). The indexes used in refresh and rebuildRows depend on the order
// in which the pages are added here.
class AppearanceRecordsBody : public QWidget {
public:
    explicit AppearanceRecordsBody(std::shared_ptr<BookCharacterAppearanceLogic> logic) : m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("appearanceBody"));
        setMinimumHeight(BookCharacterAppearanceDialog::kHeight - 260);
        m_stack = new QStackedLayout(this);

        auto *loading = new QWidget;
        auto *centre = new QVBoxLayout(loading);
        centre->addStretch(1);
        auto *spinner = new CharacterLoadingRing;
        spinner->setObjectName(QStringLiteral("appearanceSpinner"));
        centre->addWidget(spinner, 0, Qt::AlignHCenter);
        centre->addStretch(1);
        m_stack->addWidget(loading);

        auto *shown = new QWidget;
        auto *column = new QVBoxLayout(shown);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_stats = new AppearanceStatsBox;
        column->addWidget(m_stats);
        m_barGap = new QWidget;
        m_barGap->setFixedHeight(8);
        column->addWidget(m_barGap);
        m_bar = new AppearanceScanBar;
        column->addWidget(m_bar);
        column->addSpacing(12);
        // Only the part below the statistics and the bar is switched, so those stay visible while
        // there are no rows yet.
        m_content = new QStackedLayout;
        column->addLayout(m_content, 1);

        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("appearanceRows"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        CharacterPaintedRowList::thinScrollBar(m_scroll);
        m_content->addWidget(m_scroll);

        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("appearanceEmpty"));
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch(1);
        emptyColumn->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/article_search.svg"),
                                                   .width = 34,
                                                   .color = ThemeUtil::placeholderColor()}),
                               0, Qt::AlignHCenter);
        emptyColumn->addSpacing(9);
        auto *emptyText = appearancePlainLabel(QStringLiteral("暂无出场记录，请先扫描出场统计"), 12, ThemeUtil::mutedTextColor());
        emptyText->setObjectName(QStringLiteral("appearanceEmptyText"));
        emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
        m_content->addWidget(empty);
        m_stack->addWidget(shown);

        appearanceOpenBodies().insert(m_logic->tag(), this);
        // The logic is shared and can outlive this widget, for instance inside a running open
        // coroutine, so its callback has to check that the body still exists.
        QPointer<AppearanceRecordsBody> guard(this);
        m_logic->onChanged = [guard] {
            if (guard) guard->refresh();
        };
        // Shows the state the logic is in now. No buttons are made yet, because the action row is
        // set only later.
        refresh();
    }
    // The logic is closed explicitly because others, such as the dialog's builder, also hold a
    // reference; its destructor cannot be counted on to run here.
    ~AppearanceRecordsBody() override { m_logic->close(); }

    std::shared_ptr<BookCharacterAppearanceLogic> logic() const { return m_logic; }
    // Only stores the row. The caller has to call refresh afterwards to get the buttons.
    void setActions(QHBoxLayout *row) { m_actionRow = row; }

    // Brings the widgets in line with the logic and can be called at any time. Numbers and the bar
    // are set on each call past loading, while rows and buttons are replaced only on a real
    // change, so frequent progress updates stay cheap.
    void refresh()
    {
        const BookCharacterAppearanceLogic &s = *m_logic;
        if (s.isLoading()) {
            m_stack->setCurrentIndex(0);
        } else {
            m_stack->setCurrentIndex(1);
            m_stats->setCell(0, QStringLiteral("出场次数"), QString::number(s.mentionCount()));
            m_stats->setCell(1, QStringLiteral("涉及章节"), QString::number(s.rows().size()));
            m_stats->setCell(2, QStringLiteral("扫描进度"), s.progressText());
            m_barGap->setVisible(s.isScanning());
            m_bar->setVisible(s.isScanning());
            // 30 chapters scanned of 120 gives 0.25. A total of 0 gives no fraction, which avoids
            // dividing by zero and selects the moving segment.
            m_bar->setProgress(s.total() > 0 ? std::optional<double>(double(s.scanned()) / double(s.total())) : std::nullopt);
            if (m_shownVersion != s.rowsVersion()) rebuildRows();
        }
        // Runs while loading as well, so the dialog can be closed at that stage.
        rebuildActions();
    }

private:
    // Replaces the whole list with one built from the current rows: a header line per chapter,
    // then its first snippets, with separators between.
    void rebuildRows()
    {
        const BookCharacterAppearanceLogic &s = *m_logic;
        // Recorded before the early return, so an empty result counts as shown and is not handled
        // again on each refresh.
        m_shownVersion = s.rowsVersion();
        if (s.rows().isEmpty()) {
            // The previous list, if there is one, stays in the covered scroll area until rows
            // arrive again.
            m_content->setCurrentIndex(1);
            return;
        }
        m_content->setCurrentIndex(0);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("appearanceList"));
        list->setStyleSheet(QStringLiteral("#appearanceList{background:transparent}"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 6, 0);
        column->setSpacing(0);
        // The lines hold the logic weakly, so a leftover line does not keep it alive; a tap after
        // it is gone does nothing.
        const std::weak_ptr<BookCharacterAppearanceLogic> weak = m_logic;
        const QColor highlight = s.highlightColor();
        for (int r = 0; r < s.rows().size(); ++r) {
            const BookCharacterAppearanceLogic::Row &row = s.rows()[r];
            // Title and count are copied for the builder below, which may run again on hover when
            // the row reference is no longer valid.
            const QString title = row.chapter.title.value();
            const qint64 count = row.mentionCount;
            // The header opens the chapter at its first mention, or without a position if none is
            // recorded.
            const std::optional<int> first = row.positions.isEmpty() ? std::nullopt : std::optional<int>(0);
            auto *header = appearanceHoverLine(QStringLiteral("appearanceRow%1").arg(r),
                                     [title, count] {
                                         auto *w = new QWidget;
                                         auto *line = new QHBoxLayout(w);
                                         line->setContentsMargins(10, 0, 10, 0);
                                         line->setSpacing(16);
                                         auto *name = appearancePlainLabel(title, 12, ThemeUtil::titleColor(), QFont::Medium);
                                         name->setMinimumWidth(20);
                                         // Ignoring the title's own width keeps a long title from
                                         // widening the dialog. It takes the space left over,
                                         // while the count keeps its natural size.
                                         name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                                         line->addWidget(name, 1);
                                         auto *times = appearancePlainLabel(QStringLiteral("出场%1次").arg(count), 10, ThemeUtil::mutedTextColor());
                                         times->setObjectName(QStringLiteral("appearanceCount"));
                                         line->addWidget(times);
                                         return w;
                                     },
                                     [weak, r, first] { openAt(weak, r, first); });
            header->setFixedHeight(48);
            header->setAccessibleName(title);
            column->addWidget(header);
            // Snippets are limited per chapter, yet the header still shows the full mention count.
            const int shownSnippets = std::min<int>(int(row.positions.size()), BookCharacterAppearanceLogic::kSnippetsPerRow);
            for (int i = 0; i < shownSnippets; ++i) {
                const auto snippet = BookCharacterAppearanceLogic::snippetText(row.chapter.content, row.positions[i]);
                column->addWidget(appearanceSeparator());
                // The label renders rich text, so each piece of chapter text is escaped; a "<" in
                // the manuscript would otherwise be taken as markup. The two-argument arg fills
                // both places in one pass, so a "%1" inside the name is not replaced. An empty
                // name gets no span.
                const QString html = snippet.before.toHtmlEscaped()
                                     + (snippet.name.isEmpty()
                                            ? QString()
                                            : QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span>")
                                                  .arg(appearanceCssOf(highlight), snippet.name.toHtmlEscaped()))
                                     + snippet.after.toHtmlEscaped();
                auto *line = appearanceHoverLine(QStringLiteral("appearanceSnippet%1_%2").arg(r).arg(i),
                                       [html] {
                                           auto *w = new QWidget;
                                           auto *box = new QVBoxLayout(w);
                                           box->setContentsMargins(12, 9, 12, 9);
                                           // The percent sign after 150 is not followed by a
                                           // digit, so arg leaves it alone and fills only %1.
                                           auto *text = new QLabel(QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(html));
                                           text->setObjectName(QStringLiteral("appearanceSnippetText"));
                                           text->setTextFormat(Qt::RichText);
                                           text->setWordWrap(true);
                                           text->setFont(ThemeUtil::uiFont(11));
                                           text->setStyleSheet(QStringLiteral("color:%1;background:transparent")
                                                                   .arg(appearanceCssOf(ThemeUtil::subtitleColor())));
                                           // Caps the snippet at twice the font height plus 8 px,
                                           // for example 2 * 15 + 8 = 38 px, so longer text is cut
                                           // off and the line stays low.
                                           text->setMaximumHeight(QFontMetrics(ThemeUtil::uiFont(11)).height() * 2 + 8);
                                           box->addWidget(text);
                                           return w;
                                       },
                                       [weak, r, i] { openAt(weak, r, i); });
                // Screen readers get the snippet's text without the markup.
                line->setAccessibleName(snippet.text());
                column->addWidget(line);
            }
            column->addWidget(appearanceSeparator());
        }
        column->addStretch(1);
        // Read before the old list is taken out, since the bar's range changes with the content.
        const int scroll = m_scroll->verticalScrollBar()->value();
        // Calling setWidget alone would delete the old list at once. Taking it out and deleting it
        // later keeps a line alive whose event handler is still on the stack.
        if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
        m_scroll->setWidget(list);
        // The bar clamps the value, so a shorter list ends up at its own last position.
        m_scroll->verticalScrollBar()->setValue(scroll);
    }

    // Opens a chapter from a tapped line. It is static and works from a weak pointer, so it needs
    // neither the body nor the line that was tapped.
    static void openAt(std::weak_ptr<BookCharacterAppearanceLogic> weak, int row, std::optional<int> position)
    {
        // The lambda captures nothing and takes its data as parameters. Parameters are copied into
        // the coroutine frame, whereas captures would die with the temporary lambda while the
        // coroutine is suspended. The shared pointer also keeps the logic alive until opening has
        // finished.
        if (const auto self = weak.lock())
            core::spawnDetached([](std::shared_ptr<BookCharacterAppearanceLogic> l, int r, std::optional<int> p) -> QCoro::Task<> {
                QCoro::Task<bool> opening = l->open(r, p);
                co_await std::move(opening);
            }(self, row, position),
                                QStringLiteral("BookCharacterAppearanceDialog.open"));
    }

    void rebuildActions()
    {
        if (!m_actionRow) return;
        const bool scanning = m_logic->isScanning();
        // Buttons depend only on whether a scan is running. Leaving them in place otherwise keeps
        // progress updates from replacing a button while it is being pressed.
        if (m_actionsBuilt && m_actionsScanning == scanning) return;
        m_actionsBuilt = true;
        m_actionsScanning = scanning;
        // Taking an item out of the layout passes its ownership here, and deleting it does not
        // delete its widget. The widget is hidden at once because deleteLater acts only after
        // control returns to the event loop; the stretch item has no widget.
        while (QLayoutItem *item = m_actionRow->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const QString tag = m_logic->tag();
        const std::weak_ptr<BookCharacterAppearanceLogic> weak = m_logic;
        m_actionRow->addStretch(1);
        // Closing needs only the tag, so this button holds no reference to the logic.
        auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                     core::spawnDetached(DialogLayer::dismiss(tag),
                                                                         QStringLiteral("BookCharacterAppearanceDialog.close"));
                                                 }});
        close->setObjectName(QStringLiteral("appearanceClose"));
        // While a scan runs the button has no tap action, so it cannot start a second one. The
        // fixed width of 88 keeps its size the same under both captions.
        auto *rescan = new CharacterDialogButton(
            {.text = scanning ? QStringLiteral("扫描中") : QStringLiteral("重新扫描"),
             .onTap = scanning ? std::function<void()>()
                               : [weak] {
                                     if (const auto self = weak.lock())
                                         core::spawnDetached(self->scan(), QStringLiteral("BookCharacterAppearanceDialog.scan"));
                                 },
             .primary = true,
             .width = 88});
        rescan->setObjectName(QStringLiteral("appearanceRescan"));
        m_actionRow->addWidget(close);
        m_actionRow->addWidget(rescan);
    }

    std::shared_ptr<BookCharacterAppearanceLogic> m_logic;
    QStackedLayout *m_stack = nullptr;
    AppearanceStatsBox *m_stats = nullptr;
    QWidget *m_barGap = nullptr;
    AppearanceScanBar *m_bar = nullptr;
    QStackedLayout *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_actionRow = nullptr;
    // The largest quint64 stands for "no rows shown yet", so the first refresh past loading sees a
    // different version and builds the list.
    quint64 m_shownVersion = quint64(-1);
    // Tells "no buttons yet" apart from "built while not scanning". With m_actionsScanning alone,
    // the first call without a scan would look unchanged and leave the row empty.
    bool m_actionsBuilt = false;
    bool m_actionsScanning = false;
};

} // namespace

// Creates the logic up front, because the dialog is opened under the logic's tag. The builder
// captures copies and not this, so the object describing the dialog may be gone by the time it
// runs.
DialogHandle BookCharacterAppearanceDialog::show() const
{
    auto logic = std::make_shared<BookCharacterAppearanceLogic>(bookId, character, parentTag, hooks);
    const QString tag = logic->tag();
    const QString title = CharacterCopy::appearanceTitle(character.name);
    const auto changedCallback = onChanged;
    auto builder = [logic, tag, title, changedCallback](const DialogHandle &) -> QWidget * {
        auto *body = new AppearanceRecordsBody(logic);
        auto *actions = new QWidget;
        actions->setObjectName(QStringLiteral("appearanceActions"));
        auto *row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        body->setActions(row);
        logic->onCounted = [changedCallback](const BookCharacterEntity &counted) {
            if (changedCallback) changedCallback(counted);
        };
        // The body refreshed once in its constructor without an action row; this second call
        // creates the buttons.
        body->refresh();
        // Started only after onChanged and onCounted are set, so that no change or count is
        // reported before someone listens.
        logic->start();
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = title,
                                             .body = body,
                                             .actions = {actions},
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

// Gives the logic of the open dialog with this tag, or null when there is none.
std::shared_ptr<BookCharacterAppearanceLogic> BookCharacterAppearanceDialog::openLogic(const QString &tag)
{
    const auto body = appearanceOpenBodies().value(tag);
    return body ? body->logic() : nullptr;
}

// Finds a widget by object name in the whole dialog card, including the buttons, which are not
// children of the body. Returns null if the dialog is not open or has no such part.
QWidget *BookCharacterAppearanceDialog::openPart(const QString &tag, const QString &objectName)
{
    const auto body = appearanceOpenBodies().value(tag);
    if (!body) return nullptr;
    // The body is checked on its own, since findChildren does not return the widget it is called
    // on.
    if (body->objectName() == objectName) return body;
    // The dialog's card holds the body and the buttons; a replaced button may linger
    // hidden until it is deleted.
    QWidget *card = body;
    while (card->parentWidget() && !dynamic_cast<StandardDialogFrame *>(card)) card = card->parentWidget();
    QWidget *found = nullptr;
    for (QWidget *w : card->findChildren<QWidget *>(objectName)) {
        // isHidden looks at the widget's own state, not at its parents', so a part on a covered
        // page still counts as shown.
        if (!w->isHidden()) return w;
        // The first hidden match is kept as a fallback, so the scan bar, say, can be found while
        // no scan is running.
        if (!found) found = w;
    }
    return found;
}
