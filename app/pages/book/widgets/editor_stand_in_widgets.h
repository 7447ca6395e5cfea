#pragma once

// Stand-ins for the editor's top bar and catalogue side bar, until those are built: the
// top bar shows the book's name and "返回" (leave the editor); the catalogue lists the
// book's volumes and chapters, opens a chapter in the active pane on a click and in a new
// pane from its right-click menu ("在新分栏打开"). Each is replaced by its real widget.

#include "pages/book/utils/editor_change_notifier.h"

#include <QWidget>

#include <memory>

class BookEditorLogic;
class EditorBodyTabManagerLogic;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace editor_stand_in {

class EditorTopBarWidget : public QWidget {
public:
    static constexpr int kHeight = 44;

    explicit EditorTopBarWidget(std::shared_ptr<BookEditorLogic> editor, QWidget *parent = nullptr);

    QWidget *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *lockTile() const { return m_lockTile; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    std::shared_ptr<BookEditorLogic> m_editor;
    EditorChangeNotifier::Subscription m_subscription;
    EditorChangeNotifier::Subscription m_lockSubscription;
    QWidget *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_lockTile = nullptr;
};

class BookMenuWidget : public QWidget {
public:
    static constexpr int kWidth = 240;
    static constexpr int kChapterIdRole = Qt::UserRole + 1;

    BookMenuWidget(std::shared_ptr<BookEditorLogic> editor, std::shared_ptr<EditorBodyTabManagerLogic> manager,
                   QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // The row of a chapter, or null.
    QListWidgetItem *chapterItem(const QString &chapterId) const;
    void openInNewPane(const QString &chapterId);
    void openInActivePane(const QString &chapterId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void markActive();

    std::shared_ptr<BookEditorLogic> m_editor;
    std::shared_ptr<EditorBodyTabManagerLogic> m_manager;
    EditorChangeNotifier::Subscription m_editorSubscription;
    EditorChangeNotifier::Subscription m_menuSubscription;
    QListWidget *m_list = nullptr;
};

} // namespace editor_stand_in
