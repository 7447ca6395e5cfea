#pragma once

// A friend's courtyard during a visit: the header (back to the own courtyard, the
// friend's avatar and title, refresh), the friend pet's state, the stage with the
// friend's pet on its nest (and the own pet beside it after playing together) and the
// actions. Everything is drawn from the visit logic on each of its changes; every
// button only calls an operation of the logic.

#include "data/pet/pet_change_notifier.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AvatarWithFrame;
class PetArt;
class PetGameButton;
class PetNestStage;
class PetRoundAction;
class PetSpeechBubble;
class PetVisitLogic;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class PetVisitStage : public QWidget {
public:
    static constexpr double kOwnShare = 0.34;
    static constexpr double kFriendShare = 0.64;

    PetVisitStage(std::shared_ptr<PetVisitLogic> logic, double size, QWidget *parent = nullptr);
    ~PetVisitStage() override;

    // Re-reads the logic (the courtyard calls it on every change).
    void refresh();
    void setStageSize(double size);
    double stageSize() const { return m_size; }
    // The height of the pets' row: the larger pet, a line of 13-point text and 8.
    static double rowHeightFor(double size);

    QLabel *bubble() const;
    double bubbleOpacity() const;
    PetArt *friendArt() const { return m_friendArt; }
    PetArt *ownArt() const { return m_ownArt; }
    PetNestStage *nest() const { return m_nest; }
    QLabel *ownName() const { return m_ownName; }
    QLabel *friendName() const { return m_friendName; }
    const QString &ownKey() const { return m_ownKey; }
    const QString &friendKey() const { return m_friendKey; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildArt();
    void layoutParts();
    void showBubble(const std::optional<QString> &text);

    std::shared_ptr<PetVisitLogic> m_logic;
    double m_size;
    QString m_ownKey;
    QString m_friendKey;
    PetSpeechBubble *m_speech = nullptr;
    std::optional<QString> m_shownMessage;
    QWidget *m_ownBox = nullptr;
    PetArt *m_ownArt = nullptr;
    QLabel *m_ownName = nullptr;
    PetNestStage *m_nest = nullptr;
    PetArt *m_friendArt = nullptr;
    QLabel *m_friendName = nullptr;
};

class PetVisitCourtyard : public QWidget {
public:
    static constexpr int kMaxContentWidth = 500;
    static constexpr int kMaxFixedStage = 370;
    static constexpr int kFixedMinHeight = 790;

    PetVisitCourtyard(std::shared_ptr<PetVisitLogic> logic, std::function<void()> onBack, QWidget *parent = nullptr);
    ~PetVisitCourtyard() override;

    // Whether an area of `size` keeps the page still (header, state, stage, actions).
    static bool fixedLayoutFor(QSize size);
    bool fixedLayout() const { return m_fixed; }

    // Re-reads the logic.
    void refresh();

    PetRoundAction *backAction() const { return m_back; }
    PetRoundAction *refreshAction() const { return m_refresh; }
    QLabel *title() const { return m_title; }
    AvatarWithFrame *avatar() const { return m_avatar; }
    QLabel *placeholderText() const { return m_placeholderText; }
    PetGameButton *retryButton() const { return m_retry; }
    QLabel *stateLine() const { return m_stateLine; }
    QLabel *valuesLine() const { return m_valuesLine; }
    QLabel *noticeLine() const { return m_notice; }
    PetGameButton *encourageButton() const { return m_encourage; }
    PetGameButton *playButton() const { return m_play; }
    PetGameButton *feedButton() const { return m_feed; }
    QLabel *hintLine() const { return m_hint; }
    PetGameButton *giftButton() const { return m_gift; }
    QLabel *giftHintLine() const { return m_giftHint; }
    PetVisitStage *stage() const { return m_stage; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    std::shared_ptr<PetVisitLogic> m_logic;
    std::function<void()> m_onBack;
    bool m_fixed = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    PetRoundAction *m_back = nullptr;
    PetRoundAction *m_refresh = nullptr;
    AvatarWithFrame *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_placeholderText = nullptr;
    PetGameButton *m_retry = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_stateLine = nullptr;
    QLabel *m_valuesLine = nullptr;
    QWidget *m_stageHolder = nullptr;
    PetVisitStage *m_stage = nullptr;
    QWidget *m_actions = nullptr;
    QLabel *m_notice = nullptr;
    PetGameButton *m_encourage = nullptr;
    QWidget *m_pair = nullptr;
    PetGameButton *m_play = nullptr;
    PetGameButton *m_feed = nullptr;
    QLabel *m_hint = nullptr;
    PetGameButton *m_gift = nullptr;
    QLabel *m_giftHint = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
