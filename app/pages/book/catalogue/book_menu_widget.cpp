/*
 * Builds the catalogue side bar and keeps it in step with the menu logic, the editor and the
 * editor settings. Their change signals lead to rebuild, which reads the whole state afresh and
 * settles width, page and tab from it. Clicks and drags only call the logic; the view follows when
 * the logic reports a change. A change of chapter figures takes the shorter path through
 * refreshChapterFigures. Once the logic is closed, these paths return without touching it.
 */
#include "pages/book/catalogue/book_menu_widget.h"
#include "pages/book/characters/list/book_character_list_widget.h"
#include "pages/book/characters/trash/book_character_trash_widget.h"
#include "pages/book/foreshadows/book_foreshadow_list_widget.h"
#include "pages/book/foreshadows/book_foreshadow_trash_widget.h"
#include "pages/book/mind_maps/book_mind_map_list_widget.h"
#include "pages/book/mind_maps/book_mind_map_trash_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/catalogue/create/create_outline_dialog.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/batch/book_menu_batch_widget.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"
#include "pages/book/catalogue/sort/book_menu_sort_widget.h"
#include "pages/book/catalogue/trash/book_menu_trash_widget.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/export/export_book_dialog.h"
#include "pages/book/catalogue/list/book_menu_outline_list_widget.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

const QColor kBookMenuTabBlue = QColor::fromRgba(0xFF0099FF);

// The five tabs, painted: the selected label semi-bold in the title colour with a short
// blue line under it, the others in the placeholder colour.
class BookMenuTabBar final : public QWidget {
public:
    // The widest space left on either side of a label when there is room to spare.
    static constexpr int kTabPadding = 10;

    explicit BookMenuTabBar(std::shared_ptr<BookMenuLogic> logic, QWidget *parent) : QWidget(parent), m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("BookMenuTabBar"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // One pixel lower than the header, which leaves its bottom row free for the line that
        // BookMenuWidget::paintEvent draws there.
        setFixedHeight(BookMenuWidget::kHeaderHeight - 1);
    }

    // The tabs share the width (each label with at least 4 px either side); when even
    // that is too narrow the bar scrolls sideways under the wheel.
    QList<QRect> tabRects() const
    {
        // All labels are measured semi-bold, the selected look, so the tabs do not shift when the
        // selection moves.
        const QFontMetrics metrics(ThemeUtil::uiFont(14, QFont::DemiBold));
        QList<int> widths;
        int text = 0;
        for (const QString &title : BookMenuLogic::tabTitles()) {
            widths << metrics.horizontalAdvance(title);
            text += widths.last();
        }
        const int count = int(widths.size());
        // The 8 is the 4 px margin at both ends. Five labels with 140 px of text in a 238 px bar
        // get (238 - 148) / 10 = 9. A 300 px bar would give 15, cut to 10; a 170 px bar gives 2,
        // raised to 4, and the content then overflows.
        const int padding = std::clamp((width() - 8 - text) / (2 * count), 4, kTabPadding);
        QList<QRect> rects;
        // Painting, wheel and clicks all take their rectangles from here, so a click hits the tab
        // that is seen, scrolled or not.
        int x = 4 - m_scroll;
        for (int w : widths) {
            rects.append(QRect(x, 0, w + 2 * padding, height()));
            x += w + 2 * padding;
        }
        return rects;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<QRect> rects = tabRects();
        const int selected = m_logic->currentTab();
        for (int i = 0; i < rects.size(); ++i) {
            const bool isSelected = i == selected;
            p.setFont(ThemeUtil::uiFont(14, isSelected ? QFont::DemiBold : QFont::Normal));
            p.setPen(isSelected ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
            p.drawText(rects[i], Qt::AlignCenter, BookMenuLogic::tabTitles().at(i));
            if (isSelected) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBookMenuTabBlue);
                // QRect::center works on whole pixels, so 5.5 and not 6 centres the 12 px line. A
                // tab at x 4 that is 47 px wide has its center at 27, and the line runs from 21.5
                // to 33.5, around the true middle 27.5.
                p.drawRoundedRect(QRectF(rects[i].center().x() - 5.5, rects[i].bottom() - 8, 12, 2), 1, 1);
            }
        }
    }
    void wheelEvent(QWheelEvent *event) override
    {
        const QList<QRect> rects = tabRects();
        // The rectangles are already shifted by the scroll; adding it back gives the full content
        // width, which must not depend on the present position.
        const int content = rects.isEmpty() ? 0 : rects.last().right() + m_scroll + 4;
        // A sideways movement wins; a plain wheel, which has only a vertical delta, scrolls the
        // bar sideways as well.
        const int step = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
        // A usual wheel notch of 120 moves the tabs by 30 px. The upper bound falls to 0 when
        // everything fits, so the bar then returns to its start.
        m_scroll = std::clamp(m_scroll - step / 4, 0, std::max(0, content - width()));
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || m_logic->isClosed()) return;
        const QList<QRect> rects = tabRects();
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(event->position().toPoint())) m_logic->setCurrentTab(i);
    }

private:
    std::shared_ptr<BookMenuLogic> m_logic;
    int m_scroll = 0;
};

// A 28 px icon button with a hover fill in the chrome's hover colour.
class BookMenuIconButton final : public QWidget {
public:
    // The click handler receives the button itself, so that a menu can be anchored to it.
    BookMenuIconButton(QString icon, QString name, std::function<void(QWidget *)> onClick, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_onClick(std::move(onClick))
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(BookMenuRowWidget::currentStyle().hover);
            p.drawRoundedRect(rect(), 6, 6);
        }
        SvgAssetWidget::paint(p, QRectF(rect()), m_icon, 18, ThemeUtil::titleColor());
    }
    // paintEvent asks underMouse for the hover fill, so entering and leaving must each cause a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release reaches the widget that was pressed even if the pointer has left it; the
        // rectangle test lets the user drag off the button to cancel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) m_onClick(this);
    }

private:
    QString m_icon;
    std::function<void(QWidget *)> m_onClick;
};

// The strip along the right edge: dragging it sets the side bar's width.
class BookMenuResizeStrip final : public QWidget {
public:
    BookMenuResizeStrip(std::shared_ptr<BookMenuLogic> logic, QWidget *parent) : QWidget(parent), m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("BookMenuResizeStrip"));
        setCursor(Qt::SizeHorCursor);
        setFixedWidth(BookMenuWidget::kResizeStripWidth);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) m_lastX = event->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // NaN in m_lastX means that no drag has begun on this strip, so there is no position to
        // measure from.
        if (!(event->buttons() & Qt::LeftButton) || std::isnan(m_lastX)) return;
        // Global, because the strip moves along with the edge it drags and local positions would
        // shift under the pointer. Each move passes on only the distance since the last one: from
        // 500 to 512 sends 12.
        const double x = event->globalPosition().x();
        const double delta = x - m_lastX;
        m_lastX = x;
        if (delta != 0 && !m_logic->isClosed()) m_logic->dragSidebarWidth(delta);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_lastX = std::nan(""); }

private:
    std::shared_ptr<BookMenuLogic> m_logic;
    double m_lastX = std::nan("");
};

} // namespace

// The logic must not be null, as its book and list orders are read here; the editor may be. The
// pages are built first, the subscriptions come after them, and the closing rebuild brings
// everything to the current state.
BookMenuWidget::BookMenuWidget(std::shared_ptr<BookMenuLogic> logic, std::shared_ptr<BookEditorLogic> editor,
                               QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_editor(std::move(editor))
{
    setObjectName(QStringLiteral("BookMenuWidget"));
    m_pages = new QStackedLayout(this);
    // The free pixel at the right shows the divider that paintEvent draws on this widget; a page
    // covering it would hide the line.
    m_pages->setContentsMargins(0, 0, 1, 0);

    m_tabsPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_tabsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(m_tabsPage);
    m_header->setObjectName(QStringLiteral("BookMenuHeader"));
    m_header->setFixedHeight(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 8, 1);
    headerRow->setSpacing(2);
    m_tabBar = new BookMenuTabBar(m_logic, m_header);
    headerRow->addWidget(m_tabBar, 1);
    // The handler checks the logic at the time of the click and does not keep it alive by itself.
    std::weak_ptr<BookMenuLogic> weak = m_logic;
    m_addButton = new BookMenuIconButton(QStringLiteral("assets/svgs/add_circle_stroke.svg"), QStringLiteral("新建"),
                                         [weak](QWidget *anchor) {
                                             if (auto logic = weak.lock(); logic && !logic->isClosed())
                                                 logic->onClickAdd(anchor);
                                         },
                                         m_header);
    headerRow->addWidget(m_addButton);
    m_moreButton = new BookMenuIconButton(QStringLiteral("assets/svgs/more.svg"), QStringLiteral("更多"),
                                          [this](QWidget *) { openMoreMenu(); }, m_header);
    headerRow->addWidget(m_moreButton);
    column->addWidget(m_header);

    auto *contentHost = new QWidget(m_tabsPage);
    // The order in which the tabs are added must match the tab numbers of BookMenuLogic, since
    // rebuild uses currentTab as the index into this layout.
    m_tabContent = new QStackedLayout(contentHost);
    m_chapterList = new BookMenuListWidget(m_logic, BookMenuListWidget::Kind::chapters, contentHost);
    m_tabContent->addWidget(m_chapterList);
    m_outlineTab = new BookMenuOutlineListWidget(m_logic, contentHost);
    m_tabContent->addWidget(m_outlineTab);
    // A book without an id gives an empty string here; rebuild passes the id again through
    // setParams, so a later one still reaches the list.
    m_characterTab = new BookCharacterListWidget(m_logic, m_logic->book().id.optional().value_or(QString()),
                                                 m_logic->isCharacterListReversed(), contentHost);
    m_tabContent->addWidget(m_characterTab);
    m_foreshadowTab = new BookForeshadowListWidget(m_logic, m_logic->book().id.optional().value_or(QString()),
                                                   m_logic->isForeshadowListReversed(), contentHost);
    m_tabContent->addWidget(m_foreshadowTab);
    m_mindMapTab = new BookMindMapListWidget(m_logic, m_logic->book().id.optional().value_or(QString()),
                                             m_logic->isMindMapListReversed(), contentHost);
    m_tabContent->addWidget(m_mindMapTab);
    column->addWidget(contentHost, 1);
    m_pages->addWidget(m_tabsPage);


    // The strip is in no layout: rebuild and resizeEvent place it by hand, and it must lie above
    // the pages to get the mouse along the edge.
    m_resizeStrip = new BookMenuResizeStrip(m_logic, this);
    m_resizeStrip->raise();

    // The openers let the logic ask for dialogs without knowing their classes. None of them
    // captures this widget, so they hold no pointer to it that could dangle.
    m_logic->setOutlineDialogOpener([](const QString &bookId, int initialKind, std::function<void()> onCreated) {
        CreateOutlineDialog{.bookId = bookId, .initialKind = initialKind, .onCreated = std::move(onCreated)}.show();
    });
    m_logic->setBookDialogOpener([](const BookEntity &book, std::function<void()> onSaved) {
        // The dialog reports the saved book, while the logic's callback takes no argument, so the
        // book is dropped in between.
        EditBookDialog{.book = book, .onSaved = [onSaved](const BookEntity &) {
                           if (onSaved) onSaved();
                       }}
            .show();
    });
    m_logic->setVolumePickerOpener([](const QString &bookId, std::function<void(const QString &)> onComplete,
                                      std::function<void()> onVolumeCreated) {
        MoveVolumeDialog{.bookId = bookId, .onComplete = std::move(onComplete), .onVolumeCreated = std::move(onVolumeCreated)}
            .show();
    });
    m_logic->setExportOpener([](ExportMode mode, const BookEntity &book, const QList<ChapterEntity> &chapters) {
        ExportBookDialog{.mode = mode, .book = book, .chapters = chapters}.show();
    });
    m_logicSubscription = m_logic->changes().listen([this] { rebuild(); });
    if (m_editor) {
        m_editorSubscription = m_editor->changes().listen([this] { rebuild(); });
        m_figureSubscription = m_editor->chapterFigureChanges().listen([this] { refreshChapterFigures(); });
    }
    // With this as context, Qt ends the connection when the widget is destroyed, so the destructor
    // need not do it.
    if (Get::isRegistered<EditorConfigLogic>())
        connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this, [this] { rebuild(); });
    rebuild();
}

// The listeners hold a bare this, so they are cancelled before the members they use go away.
BookMenuWidget::~BookMenuWidget()
{
    m_logicSubscription.cancel();
    m_editorSubscription.cancel();
    m_figureSubscription.cancel();
}

void BookMenuWidget::refreshChapterFigures()
{
    if (m_rebuilding || !m_logic || m_logic->isClosed()) return;
    // Hidden, or showing another page: the next rebuild shows the figures as they are.
    if (width() == 0 || m_pages->currentWidget() != m_tabsPage) return;
    // m_editor needs no check: this method is called only by the subscription that is made when an
    // editor exists.
    const std::optional<QString> chapterId = m_editor->figureChangedChapterId();
    if (m_logic->currentTab() == BookMenuLogic::kChapterTab) m_chapterList->refreshRowTexts(chapterId);
    else if (m_logic->currentTab() == BookMenuLogic::kOutlineTab) m_outlineTab->list()->refreshRowTexts(chapterId);
}

// Safe to call at any time and as often as wanted, since it derives everything from the current
// state. Steps inside may report changes and lead back here; m_rebuilding makes such a nested call
// return at once, without queuing another run. The flag is cleared only at the end, so an early
// return added in between would block all later rebuilds.
void BookMenuWidget::rebuild()
{
    if (m_rebuilding || !m_logic || m_logic->isClosed()) return;
    m_rebuilding = true;
    ++m_rebuilds;
    const bool immersive = m_editor && m_editor->isImmersiveMode();
    const bool shown = !immersive && !m_logic->isCollapse();
    // Hidden means a width of 0, which refreshChapterFigures tests for. A shown width is rounded
    // to whole pixels: 259.6 becomes 260.
    const int width = shown ? int(std::lround(m_logic->sidebarWidth())) : 0;
    setFixedWidth(width);
    // Shown only inside its parent: a parentless widget would open a window of its own.
    if (parentWidget() || !shown) setVisible(shown);
    // While the bar is hidden its pages stay as they were; the first rebuild that shows it again
    // brings them up to date.
    if (shown) {
        const int mode = m_logic->pageMode();
        // This rests on the order of the page modes: one placed between outlineSort and bookTrash
        // counts as a side page, and showSidePage turns any it has no case for into the trash
        // page.
        const bool ownPage = mode >= BookMenuLogic::outlineSort && mode <= BookMenuLogic::bookTrash;
        if (ownPage) showSidePage(mode);
        else dropSidePage();
        const bool featureTrash = mode == BookMenuLogic::characterTrash || mode == BookMenuLogic::foreshadowTrash;
        if (featureTrash) showFeatureTrash(mode);
        else dropFeatureTrash();
        const bool mindMapTrash = mode == BookMenuLogic::mindMapTrash;
        if (mindMapTrash && !m_mindMapTrashPage) {
            std::weak_ptr<BookMenuLogic> weak = m_logic;
            m_mindMapTrashPage = new BookMindMapTrashWidget(m_logic->book().id.optional().value_or(QString()), [weak] {
                if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->backFromPage();
            }, this);
            m_pages->addWidget(m_mindMapTrashPage);
        } else if (!mindMapTrash && m_mindMapTrashPage) {
            // Its own "完成" may be what brought us here: it goes once that click is done.
            m_pages->removeWidget(m_mindMapTrashPage);
            // Taking a widget out of the layout leaves it a visible child of the bar, and
            // deleteLater acts only once control is back in the event loop, so it has to be hidden
            // here.
            m_mindMapTrashPage->hide();
            m_mindMapTrashPage->deleteLater();
            m_mindMapTrashPage = nullptr;
        }
        // Chosen after pages were built and dropped above, so the pointer is that of a page still
        // in the layout.
        QWidget *current = m_tabsPage;
        if (ownPage) current = m_sidePage;
        else if (featureTrash) current = m_featureTrash;
        else if (mindMapTrash) current = m_mindMapTrashPage;
        m_pages->setCurrentWidget(current);
        m_tabContent->setCurrentIndex(m_logic->currentTab());
        // Only the list on the selected tab is rebuilt; the other one catches up in the rebuild
        // that finds its tab selected.
        if (m_logic->currentTab() == BookMenuLogic::kChapterTab) m_chapterList->rebuild();
        else if (m_logic->currentTab() == BookMenuLogic::kOutlineTab) m_outlineTab->rebuild();
        m_characterTab->setParams(m_logic->book().id.optional().value_or(QString()), m_logic->isCharacterListReversed());
        m_foreshadowTab->setParams(m_logic->book().id.optional().value_or(QString()), m_logic->isForeshadowListReversed());
        m_mindMapTab->setParams(m_logic->book().id.optional().value_or(QString()), m_logic->isMindMapListReversed());
        // Follows setFixedWidth, so width() is already the new one: in a bar of 260 px the strip
        // starts at 257.
        m_resizeStrip->setGeometry(this->width() - kResizeStripWidth, 0, kResizeStripWidth, height());
        // Raising repaints the strip: only when something went above it.
        if (children().last() != m_resizeStrip) m_resizeStrip->raise();
        // The bar, its header and the tabs are drawn again only when what they draw
        // changed: the catalogue is rebuilt after every save of the chapter.
        const ChromeLook look = chromeLook();
        // paintEvent records the look as well, so this compares with what was last drawn. Moving
        // to another tab changes currentTab and a theme switch changes the colours; a mere change
        // of chapters leaves the look equal.
        if (look != m_paintedLook) {
            m_paintedLook = look;
            update();
            m_header->update();
            m_tabBar->update();
        }
    }
    m_rebuilding = false;
}

void BookMenuWidget::showSidePage(int mode)
{
    const QString bookId = m_logic->book().id.optional().value_or(QString());
    // rebuild comes here on each change while the page is open; keeping the page for the same mode
    // and book saves whatever the user has under way in it.
    if (m_sidePage && m_sidePageMode == mode && m_sidePageBookId == bookId) return;
    dropSidePage();
    std::weak_ptr<BookMenuLogic> weak = m_logic;
    // Leaving only asks the logic to go back. The page itself is dropped by the rebuild that sees
    // the new mode.
    auto onExit = [weak] {
        if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->backFromPage();
    };
    const std::shared_ptr<BookMenuEditor> editor = m_logic->editorPtr();
    switch (mode) {
    case BookMenuLogic::outlineSort: m_sidePage = new BookOutlineSortWidget(bookId, editor, onExit, this); break;
    case BookMenuLogic::chapterSort: m_sidePage = new BookChapterSortWidget(bookId, editor, onExit, this); break;
    case BookMenuLogic::batchEdit: m_sidePage = new BookBatchEditWidget(bookId, editor, onExit, this); break;
    // Reached with bookTrash, the last mode that rebuild lets through.
    default: m_sidePage = new BookTrashWidget(bookId, editor, onExit, this); break;
    }
    // Mode and book are remembered for the comparison at the top of the next call.
    m_sidePageMode = mode;
    m_sidePageBookId = bookId;
    m_pages->addWidget(m_sidePage);
}

void BookMenuWidget::showFeatureTrash(int mode)
{
    const QString bookId = m_logic->book().id.optional().value_or(QString());
    // The same mode and book keep the existing page; another book or the other trash replaces it.
    if (m_featureTrash && m_featureTrashMode == mode && m_featureTrashBookId == bookId) {
        // The character trash's header follows the editor settings.
        if (mode == BookMenuLogic::characterTrash) static_cast<BookTrashView *>(m_featureTrash)->rebuildHeader();
        return;
    }
    dropFeatureTrash();
    std::weak_ptr<BookMenuLogic> weak = m_logic;
    auto onBack = [weak] {
        if (auto logic = weak.lock(); logic && !logic->isClosed()) logic->backFromPage();
    };
    if (mode == BookMenuLogic::characterTrash) m_featureTrash = new BookCharacterTrashWidget(bookId, onBack, this);
    else m_featureTrash = new BookForeshadowTrashWidget(bookId, onBack, this);
    m_featureTrashMode = mode;
    m_featureTrashBookId = bookId;
    m_pages->addWidget(m_featureTrash);
}

void BookMenuWidget::dropFeatureTrash()
{
    if (!m_featureTrash) return;
    // m_featureTrash is a plain QWidget pointer, but showFeatureTrash stores only the character
    // and foreshadow trash in it. A further kind would also have to be a BookTrashView for this
    // cast to hold. The logic is closed now, because the widget lives on until the event loop
    // deletes it.
    static_cast<BookTrashView *>(m_featureTrash)->logic()->close();
    m_pages->removeWidget(m_featureTrash);
    m_featureTrash->hide();
    // "完成" may be what is running.
    m_featureTrash->deleteLater();
    // Cleared at once, so that the next rebuild builds a new page and does not reach for the one
    // waiting to be deleted.
    m_featureTrash = nullptr;
    m_featureTrashMode = 0;
    m_featureTrashBookId.clear();
}

void BookMenuWidget::dropSidePage()
{
    if (!m_sidePage) return;
    // Must come first, while m_sidePage still points to the page; the steps after it only take the
    // widget off the screen.
    m_sidePage->closePage();
    m_pages->removeWidget(m_sidePage);
    m_sidePage->hide();
    m_sidePage->deleteLater();
    m_sidePage = nullptr;
    m_sidePageMode = 0;
    m_sidePageBookId.clear();
}

void BookMenuWidget::openMoreMenu()
{
    if (m_logic && !m_logic->isClosed()) m_logic->moreFunction(m_moreButton);
}

// Collects everything the painting depends on. Something new that is drawn in the bar, header or
// tabs belongs in here too, or rebuild will not notice that it changed.
BookMenuWidget::ChromeLook BookMenuWidget::chromeLook() const
{
    ChromeLook look;
    look.surface = ThemeUtil::containerColor();
    look.divider = ThemeUtil::containerSeparatorColor();
    // The editor settings, where registered, replace the theme's two colours set above.
    if (Get::isRegistered<EditorConfigLogic>()) {
        const auto config = Get::find<EditorConfigLogic>();
        look.surface = config->chromeSurfaceColor();
        look.divider = config->chromeDividerColor();
    }
    look.tabsPage = m_logic && m_logic->pageMode() == BookMenuLogic::tabs;
    // A closed logic is not asked for its tab; -1 stands for none.
    look.currentTab = m_logic && !m_logic->isClosed() ? m_logic->currentTab() : -1;
    look.title = ThemeUtil::titleColor();
    look.placeholder = ThemeUtil::placeholderColor();
    return look;
}

void BookMenuWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Recorded on every paint, so a repaint that Qt asked for does not make the next rebuild paint
    // the same look again.
    m_paintedLook = chromeLook();
    p.fillRect(rect(), m_paintedLook.surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), m_paintedLook.divider);
    // The line takes the header's last row, y 43 of 44, and stops one pixel short of the divider
    // at the right. Other pages get no such line.
    if (m_paintedLook.tabsPage) p.fillRect(QRect(0, kHeaderHeight - 1, width() - 1, 1), m_paintedLook.divider);
}

bool BookMenuWidget::event(QEvent *event)
{
    // Whether the bar may be shown depends on its having a parent, so being put into one has to
    // run rebuild again.
    if (event->type() == QEvent::ParentChange) rebuild();
    return QWidget::event(event);
}

// A change of height alone brings no rebuild, so the strip is fitted to the new size here.
void BookMenuWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resizeStrip->setGeometry(width() - kResizeStripWidth, 0, kResizeStripWidth, height());
    m_resizeStrip->raise();
}
