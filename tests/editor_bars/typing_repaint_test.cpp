// What a key repaints around the chapter: the field and the changed figure of the bottom
// bar; the bar's surface and the page's background only where the field itself asks.

#include "editor_bars_fixture.h"

#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/panes/editor_pane_view_access.h"

#include <QApplication>
#include <QScreen>
#include <QHash>
#include <QPaintEvent>
#include <QRegion>

namespace editorbars {
namespace {

// Every paint event of the application while it lives: how many per widget, and where
// (in window coordinates).
class PaintRecorder final : public QObject {
public:
    PaintRecorder() { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    int paints(const QWidget *widget) const { return m_paints.value(widget); }
    QRegion painted(const QWidget *widget) const { return m_regions.value(widget); }
    // Where widgets of `Type` were painted.
    template<typename Type>
    QRegion paintedBy() const
    {
        QRegion all;
        for (auto it = m_regions.cbegin(); it != m_regions.cend(); ++it)
            if (dynamic_cast<const Type *>(it.key())) all += it.value();
        return all;
    }
    QStringList paintedTypes() const
    {
        QStringList names;
        for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it)
            names << QString::fromLatin1(typeid(*it.key()).name());
        return names;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(object);
        ++m_paints[widget];
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        m_regions[widget] += region.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
        return false;
    }

private:
    QHash<const QWidget *, int> m_paints;
    QHash<const QWidget *, QRegion> m_regions;
};

class TypingRepaintTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        EditorBarsTest::SetUp();
        // Every figure of the bar, but no clock: its second would repaint it as well.
        config->setIsShowSystemTime(false);
        config->setIsShowWordCount(true);
        config->setIsShowRealTimeWriteSpeed(true);
        config->setIsShowTodayCodeWordPlan(true);
        config->setIsHideBottomToolBar(false);
        config->setIsShowQuickInput(false);
        config->setFeePer1kWords(0);
    }
    EditorBottomBarWidget *bottomBar() const { return pageWidget<EditorBottomBarWidget>(); }
    // The information text: the bar's widget that shows its figures.
    QWidget *infoView() const
    {
        for (QWidget *child : bottomBar()->findChildren<QWidget *>())
            if (QByteArray(typeid(*child).name()).contains("InfoText")) return child;
        return nullptr;
    }
    static int area(const QRegion &region)
    {
        int sum = 0;
        for (const QRect &rect : region) sum += rect.width() * rect.height();
        return sum;
    }
};

TEST_F(TypingRepaintTest, AKeyRepaintsTheFieldAndTheChangedFigureOnly)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    QWidget *info = infoView();
    ASSERT_NE(info, nullptr);
    // A first key settles what starts with typing (the input seconds, the speed).
    typeIntoChapter(QStringLiteral("风"));
    advance(100);
    pump();

    struct Case {
        const char *name;
        QString key;
    };
    const Case cases[] = {
        {"a Chinese character", QStringLiteral("雨")},
        {"another one", QStringLiteral("夜")},
        {"a Latin letter", QStringLiteral("a")},
    };
    for (const Case &c : cases) {
        // A key after a pause: the bar shows it at once (typed keys wait for the pause).
        advance(EditorBottomBarWidget::kTypingQuietMs);
        pump();
        // The earlier keys' save commits now: its new word count redraws the catalogue's
        // row, which is the save's repaint, not the key's.
        run(tab()->flushPendingSave());
        pump();
        const QString before = bar->shownInfoText();
        PaintRecorder recorder;
        typeIntoChapter(c.key);
        ASSERT_NE(bar->shownInfoText(), before) << c.name << ": the chapter's count follows the key";

        // The figures are drawn again, where they changed only.
        EXPECT_GE(recorder.paints(info), 1) << c.name;
        const QRect whole(info->mapTo(info->window(), QPoint(0, 0)), info->size());
        EXPECT_LT(area(recorder.painted(info)), area(QRegion(whole)) / 2)
            << c.name << ": the changed figure, not the whole row";
        // Nothing beneath them: the bar's surface stays as it was drawn.
        EXPECT_EQ(recorder.paints(bar), 0) << c.name;
        EXPECT_EQ(recorder.paints(info->parentWidget()), 0) << c.name;

        // The page's background is drawn only under what the field repainted.
        const QRegion fields = recorder.paintedBy<EditorTextField>();
        const QRegion background = recorder.paintedBy<EditorBackgroundWidget>();
        EXPECT_TRUE((background - fields).isEmpty())
            << c.name << ": background drawn outside the field: " << area(background - fields) << " px";
    }
}

TEST_F(TypingRepaintTest, WhatTheKeysLeftOnScreenIsWhatAWholeRepaintDraws)
{
    // Figures of each width of the field's digits, and a figure that grows a digit.
    config->setFeePer1kWords(8.5);
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    QWidget *info = infoView();
    ASSERT_NE(info, nullptr);
    const QStringList keys = {QStringLiteral("风"), QStringLiteral("a"), QStringLiteral("雨"),
                              QStringLiteral("，"), QStringLiteral("夜"), QStringLiteral("1"),
                              QStringLiteral("色"), QStringLiteral("“"), QStringLiteral("城")};
    for (int round = 0; round < 3; ++round) {
        for (const QString &key : keys) typeIntoChapter(key);
        advance(1100);
        pump();
        // On screen: what the partial repaints of the keys left there.
        const QRect shown(info->mapTo(info->window(), QPoint(0, 0)), info->size());
        const QImage onScreen = info->window()
                                    ->screen()
                                    ->grabWindow(info->window()->winId(), shown.x(), shown.y(), shown.width(),
                                                 shown.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        // Drawn anew, whole.
        const QImage whole = bar->grab(QRect(info->mapTo(bar, QPoint(0, 0)), info->size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(onScreen.size(), whole.size());
        EXPECT_TRUE(onScreen == whole) << "round " << round << ": " << bar->shownInfoText().toStdString();
    }
}

TEST_F(TypingRepaintTest, ATranslucentBarStillDrawsWhatShowsThroughUnderTheFigures)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    QWidget *info = infoView();
    ASSERT_NE(info, nullptr);
    typeIntoChapter(QStringLiteral("风"));
    advance(100);
    pump();

    struct Case {
        const char *name;
        EditorChromeMode mode;
        double reveal;
        bool opaque;
    };
    const Case cases[] = {
        {"see-through chrome", EditorChromeMode::transparent, 0.5, false},
        {"opaque chrome", EditorChromeMode::adaptive, 0, true},
    };
    for (const Case &c : cases) {
        config->setEditorChromeMode(c.mode);
        config->setEditorBackgroundReveal(c.reveal);
        pump();
        ASSERT_EQ(config->chromeSurfaceColor().alpha() == 255, c.opaque) << c.name;
        PaintRecorder recorder;
        typeIntoChapter(QStringLiteral("雨"));
        EXPECT_GE(recorder.paints(info), 1) << c.name;
        // Through a translucent bar the background shows: it is drawn, then the bar's
        // surface over it, then the figures. An opaque bar draws nothing beneath them.
        const QRegion figures = recorder.painted(info);
        const QRegion underFigures = recorder.paintedBy<EditorBackgroundWidget>() & figures;
        EXPECT_EQ(recorder.paints(bar) > 0, !c.opaque) << c.name;
        EXPECT_EQ(!underFigures.isEmpty(), !c.opaque) << c.name;
    }
}

} // namespace
} // namespace editorbars
