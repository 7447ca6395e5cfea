#pragma once

// The pieces of the learning tab: the top bar with its search box and toolbar buttons,
// an entry of the section rail, the rounded panel the content sits in, and the section
// cards of the home view.

#include "entity/learning/learning_entities.h"
#include "widget/mouse_hover.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The rounded field-like button that opens the search ("搜索文章、书籍").
class LearningSearchBox : public MouseHover {
public:
    LearningSearchBox(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// An icon with its label beside it, or the icon alone when compact (the label stays its
// accessible name).
class LearningToolbarButton : public MouseHover {
public:
    LearningToolbarButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QString m_label;
    bool m_compact = false;
};

class LearningPageTopBar : public QWidget {
public:
    static constexpr int kCompactBelow = 980;
    static constexpr int kCompactSearchWidth = 210;
    static constexpr int kSearchWidth = 270;

    struct Actions {
        std::function<void()> onSearch;
        std::function<void()> onFavorites;
        std::function<void()> onRefresh;
    };

    explicit LearningPageTopBar(Actions actions, QWidget *parent = nullptr);

    static bool isCompactWidth(int width) { return width < kCompactBelow; }
    void setSubtitle(const QString &text);
    QString subtitle() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    bool isCompact() const { return m_compact; }
    LearningSearchBox *searchBox() const { return m_search; }
    LearningToolbarButton *favoritesButton() const { return m_favorites; }
    LearningToolbarButton *refreshButton() const { return m_refresh; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void applyWidth(int width);
    void applyTitleColours();

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    LearningSearchBox *m_search = nullptr;
    LearningToolbarButton *m_favorites = nullptr;
    LearningToolbarButton *m_refresh = nullptr;
    bool m_compact = false;
};

// An entry of the section rail: an icon tinted with the accent when selected, the label.
class LearningRailItem : public MouseHover {
public:
    LearningRailItem(QString icon, QString label, QColor accent, bool selected, std::function<void()> onTap,
                     QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    QColor accent() const { return m_accent; }
    // The accent at 18 % (dark) or 10 % (light) when selected.
    QColor backgroundColor() const;
    QSize sizeHint() const override { return {220, 42}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QString m_label;
    QColor m_accent;
    bool m_selected;
};

// A rounded, bordered container; with a title, a header line (and its action) over the body.
class LearningPanel : public QWidget {
public:
    LearningPanel(const QString &title, const QString &actionText, std::function<void()> onAction,
                  QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    QWidget *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_body = nullptr;
    QWidget *m_action = nullptr;
    bool m_hasHeader = false;
};

class LearningSectionCard : public MouseHover {
public:
    LearningSectionCard(const LearningSectionEntity &section, QColor accent, std::function<void()> onTap,
                        QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QString subtitle() const { return m_subtitle; }
    QColor accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    QString m_subtitle;
    QString m_icon;
    QColor m_accent;
};

// The section cards: ⌊width ÷ 260⌋ columns held in 2…4, cells 2.65 times as wide as high,
// 12 apart; as high as its rows (it does not scroll by itself).
class LearningSectionCardGrid : public QWidget {
public:
    static constexpr int kGap = 12;
    static constexpr double kCellRatio = 2.65;

    LearningSectionCardGrid(const QList<LearningSectionEntity> &sections,
                            std::function<void(const LearningSectionEntity &)> onSelect, QWidget *parent = nullptr);

    static int columnsFor(int width);
    const QList<LearningSectionCard *> &cards() const { return m_cards; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {780, heightForWidth(780)}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QList<LearningSectionCard *> m_cards;
};
