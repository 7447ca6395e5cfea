#pragma once

// The bar under a paged youth list: "共 n 条", the previous and next actions, a page
// field with the page count and "跳转". It never changes pages by itself: it asks
// through onPageChanged and the owner hands in the new page. With no items it shows
// nothing and takes no room. Enter in the field jumps even while a page loads.

#include <QWidget>

#include <functional>

class CenteredSingleLineTextField;
class QLabel;
class YouthTextAction;

class YouthPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kFieldWidth = 52;

    struct Params {
        int page = 1;
        int totalPages = 1;
        int total = 0;
        bool loading = false;
        std::function<void(int page)> onPageChanged{};
    };

    explicit YouthPager(Params params, QWidget *parent = nullptr);

    // Replaces the inputs; a different page puts that page in the field.
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // Reads the field: a page from 1 to the count other than the current one is asked
    // for; the current page does nothing; anything else is told in a toast and the
    // field shows the current page again.
    void jump();

    QLabel *totalLabel() const { return m_total; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    YouthTextAction *previousAction() const { return m_previous; }
    YouthTextAction *nextAction() const { return m_next; }
    YouthTextAction *jumpAction() const { return m_jump; }
    CenteredSingleLineTextField *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();
    void sync();
    void ask(int page);

    Params m_params;
    QLabel *m_total = nullptr;
    QLabel *m_of = nullptr;
    QLabel *m_pageCount = nullptr;
    YouthTextAction *m_previous = nullptr;
    YouthTextAction *m_next = nullptr;
    YouthTextAction *m_jump = nullptr;
    CenteredSingleLineTextField *m_field = nullptr;
};
