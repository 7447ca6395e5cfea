#pragma once

// The live ranking of one room ("拼字排行"): rank, avatar with its writing dot, name with
// "自己" and a progress bar, and the score, over the target and the time used. Re-read
// every 5 s until the room has ended (SpellingRankLogic). Centred, fading in, mask black
// at 25 %; the mask does not close it; Escape, Enter and the close icon do. One at a time.

#include "pages/spelling/kit/room_card_view.h"
#include "pages/spelling/rank/spelling_rank_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QWidget>

#include <functional>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class SpellingRankDialog {
public:
    static constexpr const char *kTag = "spellingRankDialog";
    static constexpr int kWidth = 460;
    static constexpr int kListHeight = 360;

    explicit SpellingRankDialog(qint64 roomId, SpellingRankLogic::Loader loader = {})
        : m_roomId(roomId), m_loader(std::move(loader))
    {
    }
    DialogHandle show() const;

private:
    qint64 m_roomId;
    SpellingRankLogic::Loader m_loader;
};

// One row of the ranking.
class SpellingRankRow : public QWidget {
public:
    SpellingRankRow(const SpellingRankLogic &logic, const RoomUserEntity &member, int index, QWidget *parent = nullptr);

    QString rankText() const { return m_rank; }
    QString scoreText() const { return m_score; }
    bool writingDot() const { return m_writing; }
    double progress() const { return m_progress; }
    bool isSelf() const { return m_self; }

    QSize sizeHint() const override { return {SpellingRankDialog::kWidth - 40, 60}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_rank;
    QString m_score;
    bool m_writing = false;
    double m_progress = 0;
    bool m_self = false;
};

class SpellingRankView : public RoomCardView {
public:
    SpellingRankView(std::shared_ptr<SpellingRankLogic> logic, std::function<void()> onClose, QWidget *parent = nullptr);
    ~SpellingRankView() override;

    SpellingRankLogic &logic() const { return *m_logic; }
    QList<SpellingRankRow *> rows() const;
    QLabel *bottomLabel() const { return m_bottom; }

private:
    void apply();

    std::shared_ptr<SpellingRankLogic> m_logic;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_bottom = nullptr;
};
