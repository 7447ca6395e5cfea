#pragma once

// The catalogue side bar at the left of the editor: a panel as wide as the controller
// says (nothing at all while collapsed or in immersive mode) with a 3 px resize strip
// along its right edge, the 44 px header with the five tabs, the add and the more
// buttons, and below it the tab's content: the chapter list, the outline tab, the
// character and foreshadow lists, or the place the mind-map list will fill. A page mode
// other than the tabs replaces all of it.

#include "pages/book/editor/editor_change_notifier.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class BookCharacterListWidget;
class BookEditorLogic;
class BookForeshadowListWidget;
class BookMindMapListWidget;
class BookMindMapTrashWidget;
class BookMenuListWidget;
class BookMenuLogic;
class BookMenuOutlineListWidget;
class BookMenuPageView;
class QStackedLayout;

class BookMenuWidget : public QWidget {
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kResizeStripWidth = 3;

    BookMenuWidget(std::shared_ptr<BookMenuLogic> logic, std::shared_ptr<BookEditorLogic> editor,
                   QWidget *parent = nullptr);
    ~BookMenuWidget() override;

    void rebuild();
    // Full rebuilds so far (a save that changes only a chapter's text and figures makes
    // none: it repaints the rows that show them).
    int rebuilds() const { return m_rebuilds; }

    BookMenuListWidget *chapterList() const { return m_chapterList; }
    BookMenuOutlineListWidget *outlineTab() const { return m_outlineTab; }
    BookCharacterListWidget *characterTab() const { return m_characterTab; }
    QWidget *header() const { return m_header; }
    QWidget *tabBar() const { return m_tabBar; }
    QWidget *addButton() const { return m_addButton; }
    QWidget *moreButton() const { return m_moreButton; }
    QWidget *resizeStrip() const { return m_resizeStrip; }
    // The sorting, batch or trash page shown in place of the tabs (null on the tabs).
    BookMenuPageView *sidePage() const { return m_sidePage; }
    // The character or foreshadow trash shown in place of the tabs (null otherwise).
    QWidget *featureTrash() const { return m_featureTrash; }
    // The header's "more" on the chapter and outline tabs: the time choice and the order.
    void openMoreMenu();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Builds the page of `mode` for the open book unless it is already shown.
    void showSidePage(int mode);
    // Discards the side page: its controller stops at once, the widget goes later (the
    // page's own "完成" may be what is running).
    void dropSidePage();
    // The character or foreshadow trash in place of the tabs.
    void showFeatureTrash(int mode);
    void dropFeatureTrash();
    // A chapter's text and figures changed (a save): the shown list repaints its rows.
    void refreshChapterFigures();

    std::shared_ptr<BookMenuLogic> m_logic;
    std::shared_ptr<BookEditorLogic> m_editor;
    EditorChangeNotifier::Subscription m_logicSubscription;
    EditorChangeNotifier::Subscription m_editorSubscription;
    EditorChangeNotifier::Subscription m_figureSubscription;
    int m_rebuilds = 0;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_tabsPage = nullptr;
    BookMenuPageView *m_sidePage = nullptr;
    int m_sidePageMode = 0;
    QString m_sidePageBookId;
    QWidget *m_featureTrash = nullptr;
    int m_featureTrashMode = 0;
    QString m_featureTrashBookId;
    QWidget *m_header = nullptr;
    QWidget *m_tabBar = nullptr;
    QWidget *m_addButton = nullptr;
    QWidget *m_moreButton = nullptr;
    QWidget *m_resizeStrip = nullptr;
    QStackedLayout *m_tabContent = nullptr;
    BookMenuListWidget *m_chapterList = nullptr;
    BookMenuOutlineListWidget *m_outlineTab = nullptr;
    bool m_rebuilding = false;
    BookCharacterListWidget *m_characterTab = nullptr;
    BookForeshadowListWidget *m_foreshadowTab = nullptr;
    BookMindMapListWidget *m_mindMapTab = nullptr;
    BookMindMapTrashWidget *m_mindMapTrashPage = nullptr;
    // What the bar, its header and its tabs draw.
    struct ChromeLook {
        QColor surface;
        QColor divider;
        bool tabsPage = false;
        int currentTab = -1;
        QColor title;
        QColor placeholder;
        bool operator==(const ChromeLook &) const = default;
    };
    ChromeLook chromeLook() const;
    ChromeLook m_paintedLook;
};
