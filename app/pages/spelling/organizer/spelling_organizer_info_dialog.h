#pragma once

// The signed-in user's organizer level ("拼字主理等级"): the header on the level's band
// with the title, the two metric cards, the progress to the next level, the rules of
// what counts, and "知道了". Centred, fading in, mask black at 25 %; the mask, Escape,
// the close icon, "知道了" and Enter close it; one at a time.

#include "pages/spelling/organizer/spelling_organizer_info.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

class SpellingOrganizerInfoDialog {
public:
    static constexpr const char *kTag = "spellingOrganizerInfoDialog";
    static constexpr int kWidth = 420;

    explicit SpellingOrganizerInfoDialog(SpellingOrganizerInfo info) : m_info(std::move(info)) {}
    DialogHandle show() const;

private:
    SpellingOrganizerInfo m_info;
};

// The dialog's card.
class SpellingOrganizerInfoView : public QWidget {
public:
    SpellingOrganizerInfoView(SpellingOrganizerInfo info, std::function<void()> onClose, QWidget *parent = nullptr);

    const SpellingOrganizerInfo &info() const { return m_info; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *doneButton() const { return m_done; }
    // The texts of the metric cards: caption, value, unit.
    QStringList metricTexts(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    // Enter closes the dialog, as its button does.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::function<void()> m_onClose;
    SpellingOrganizerInfo m_info;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_done = nullptr;
};
