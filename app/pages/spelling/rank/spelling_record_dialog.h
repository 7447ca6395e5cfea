#pragma once

// The author's ten most recent room results ("拼字记录"): mode and result, the date, and
// the service's own progress and participation texts. Centred, mask black at 25 %; the
// mask does not close it; Escape, Enter and the close icon do. At most min(0.75 × window
// height, 620) high.

#include "pages/spelling/kit/room_card_view.h"
#include "pages/spelling/rank/spelling_rank_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>

#include <memory>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

class SpellingRecordDialog {
public:
    static constexpr const char *kTag = "spellingRecordDialog";
    static constexpr int kWidth = 460;

    static DialogHandle show(std::function<void(const QString &)> showToast = {});
    // The card's height for a window of `windowHeight` (0: unknown).
    static int heightFor(int windowHeight);
};

class SpellingRecordView : public RoomCardView {
public:
    SpellingRecordView(std::shared_ptr<SpellingRecordLogic> logic, std::function<void()> onClose, int height,
                       QWidget *parent = nullptr);
    ~SpellingRecordView() override;

    SpellingRecordLogic &logic() const { return *m_logic; }
    // The shown rows' first lines ("字数模式 - 完成").
    QStringList rowTitles() const;
    // The hint over the rows ("暂无拼字记录", or why the records could not be loaded) and
    // the reload offered with a failure.
    QLabel *emptyHint() const { return m_empty; }
    QAbstractButton *reloadButton() const { return m_reload; }

private:
    void apply();

    std::shared_ptr<SpellingRecordLogic> m_logic;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
    QAbstractButton *m_reload = nullptr;
};
