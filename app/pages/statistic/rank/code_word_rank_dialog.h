#pragma once

// The writing rank ("码字排行榜"): this month's, this week's or today's ranking of
// authors by words, nationwide or in one province, with my own place at the bottom.
// Opened through the in-app jump target "codeWordRank".

#include "pages/statistic/rank/code_word_rank_logic.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

class CodeWordRankDialog {
public:
    static constexpr const char *kTag = "code-word-rank";
    static constexpr const char *kJumpTarget = "codeWordRank";
    static constexpr int kWidth = 400;
    static constexpr int kMaxHeight = 620;
    static constexpr int kRowHeight = 60;

    // Opens the dialog and sends the first request (month, nationwide). `logic` replaces
    // the one it would make (tests).
    static void show(std::shared_ptr<CodeWordRankLogic> logic = {});
    // Registers the jump target.
    static void installJumpTarget();
};

class CodeWordRankView : public QWidget {
public:
    CodeWordRankView(std::shared_ptr<CodeWordRankLogic> logic, QSize window);
    ~CodeWordRankView() override;
    CodeWordRankLogic *logic() const { return m_logic.get(); }
    QWidget *provinceButton() const { return m_province; }
    QWidget *tabButton(int tab) const { return m_tabs.value(tab); }
    QWidget *closeButton() const { return m_close; }
    // The rows shown (rank, nickname, words per row).
    struct RowText {
        QString rank;
        QString nick;
        QString words;
    };
    QList<RowText> rowTexts() const { return m_rowTexts; }
    RowText myRow() const { return m_myRow; }

    void openProvinceChoice();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();

    std::shared_ptr<CodeWordRankLogic> m_logic;
    QWidget *m_province = nullptr;
    QList<QWidget *> m_tabs;
    QWidget *m_close = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_mine = nullptr;
    QList<RowText> m_rowTexts;
    RowText m_myRow;
};
