#pragma once

// Stand-in for the editor's top bar until it is built: the book's name and "返回"
// (leave the editor). It is replaced by its real widget.

#include "pages/book/utils/editor_change_notifier.h"

#include <QWidget>

#include <memory>

class BookEditorLogic;
class QLabel;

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

} // namespace editor_stand_in
