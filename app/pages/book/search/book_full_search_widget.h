#pragma once

// The full-book search panel: header with its close button, the keyword field, the
// "搜索结果" row with the turning refresh icon, and the list of chapters (55 px rows
// drawn by a delegate: the title over the excerpt, the match in the brand blue, and the
// match count). Its state lives in BookFullSearchLogic.

#include "pages/book/editor/editor_change_notifier.h"

#include <QFontMetrics>
#include <QWidget>

#include <memory>
#include <vector>

class BookFullSearchLogic;
class QLabel;
class QLineEdit;
class QListView;
class QVariantAnimation;

class BookFullSearchWidget : public QWidget {
public:
    static constexpr int kHeaderHeight = 55;
    static constexpr int kFieldHeight = 38;
    static constexpr int kRowHeight = 55;
    static constexpr int kSideMargin = 15;

    explicit BookFullSearchWidget(std::shared_ptr<BookFullSearchLogic> logic, QWidget *parent = nullptr);
    ~BookFullSearchWidget() override;

    QLineEdit *field() const { return m_field; }
    QListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *refreshIcon() const;
    QWidget *closeButton() const;
    QLabel *titleLabel() const { return m_title; }
    bool isSpinnerRunning() const;

    // The excerpt's parts as a row of `room` pixels shows them: the hit stays in view, so
    // text before it that does not fit is cut from its start ("…" in its place).
    struct ShownExcerpt {
        QString before;
        QString match;
        QString after;
    };
    static ShownExcerpt shownExcerpt(const QString &before, const QString &match, const QString &after,
                                     const QFontMetrics &metrics, int room);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Model;
    class Delegate;
    class Icon;
    void refresh();
    void applyColors();

    std::shared_ptr<BookFullSearchLogic> m_logic;
    QLineEdit *m_field = nullptr;
    QListView *m_list = nullptr;
    Model *m_model = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_resultsLabel = nullptr;
    QLabel *m_empty = nullptr;
    Icon *m_refresh = nullptr;
    Icon *m_close = nullptr;
    QVariantAnimation *m_spin = nullptr;
    std::vector<EditorChangeNotifier::Subscription> m_subscriptions;
};
