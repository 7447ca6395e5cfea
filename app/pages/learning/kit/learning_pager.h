#pragma once

// The bar under a paged learning list: the total, previous and next chevrons, a jump box
// with the page count and a "跳转" button. It never changes pages by itself: it asks
// through onPageChanged and the caller hands in the new page. Without a page, or with
// no items, it shows nothing and takes no room; while loading every control is off.

#include "entity/http/page_entity.h"
#include "widget/mouse_hover.h"

#include <QWidget>

#include <functional>
#include <optional>

class CenteredSingleLineTextField;
class QLabel;

// A 30 × 30 chevron or the "跳转" button of the pager.
class LearningPagerButton : public MouseHover {
public:
    enum class Kind { previous, next, jump };
    LearningPagerButton(Kind kind, std::function<void()> onTap, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Enables or disables the button (the pointer follows).
    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind m_kind;
    bool m_active = true;
};

class LearningPager : public QWidget {
public:
    static constexpr int kHeight = 48;

    struct Params {
        std::optional<PageEntity> page{};
        bool loading = false;
        std::function<void(int page)> onPageChanged{};
    };

    explicit LearningPager(Params params, QWidget *parent = nullptr);

    // Replaces the inputs; the jump box shows the current page again.
    void setParams(Params params);
    // A list dialog's page, not loading, with the same page handler.
    void showPage(const std::optional<PageEntity> &page);
    const Params &params() const { return m_params; }

    // Runs the jump with the box's text: a toast for a text that names no page, nothing
    // for the current page, else onPageChanged.
    void jump();

    QLabel *totalLabel() const { return m_total; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    LearningPagerButton *previousButton() const { return m_previous; }
    LearningPagerButton *nextButton() const { return m_next; }
    LearningPagerButton *jumpButton() const { return m_jump; }
    CenteredSingleLineTextField *jumpField() const { return m_field; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();
    void syncInput();

    Params m_params;
    QLabel *m_total = nullptr;
    QLabel *m_pageCount = nullptr;
    LearningPagerButton *m_previous = nullptr;
    LearningPagerButton *m_next = nullptr;
    LearningPagerButton *m_jump = nullptr;
    CenteredSingleLineTextField *m_field = nullptr;
};
