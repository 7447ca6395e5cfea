#pragma once

// The catalogue of the chapters a split makes: one fixed-height row per segment with
// its title and word count (short chapters flagged), the selected row kept in view.

#include "pages/book/editor/editor_change_notifier.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChapterSplitIconAction;
class ChapterSplitLogic;
class QLabel;
class QListView;
class ChapterSplitCatalogModel;

class ChapterSplitCatalog : public QWidget {
public:
    static constexpr int kWidth = 232;
    static constexpr int kListPadding = 6;

    ChapterSplitCatalog(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent = nullptr);
    ~ChapterSplitCatalog() override;

    // The factor of the user's text scaling (1.0 in the app; tests raise it).
    static void setTextScaleFactor(double factor);
    static double textScaleFactor();
    static int rowExtentFor(double scale);

    void setExpanded(bool expanded);
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    void setOnCollapse(std::function<void()> onCollapse);
    void rebuild();

    QListView *list() const { return m_list; }
    int rowExtent() const { return m_rowExtent; }
    // The second line of row i as drawn ("123字", " · 请检查短章" appended below 100).
    QString rowDetail(int row) const;
    bool isRowWarning(int row) const;
    // Runs a reveal now (what the next frame would do).
    void revealNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void requestReveal();

    std::shared_ptr<ChapterSplitLogic> m_logic;
    EditorChangeNotifier::Subscription m_subscription;
    ChapterSplitCatalogModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_count = nullptr;
    ChapterSplitIconAction *m_collapse = nullptr;
    std::function<void(int)> m_onSelect;
    bool m_expanded = false;
    int m_rowExtent = 64;
    std::optional<int> m_lastSelected;
    std::optional<int> m_lastSelectedStart;
    std::optional<int> m_lastViewportHeight;
    bool m_revealScheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
