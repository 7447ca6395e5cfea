#pragma once

// The pet's speech bubble above a courtyard's pet (the own one's lines, a friend's pet's
// reactions on a visit): the line on paper, at most two lines, centred, at most
// `kWidth` wide and standing on the bottom of the box the stage gives it. It takes no
// pointer input, fades in and out (at once under reduced motion) and is announced as
// it changes.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class UiAnimation;

class PetSpeechBubble : public QWidget {
public:
    static constexpr int kWidth = 258;
    static constexpr int kFadeInMs = 180;
    static constexpr int kFadeOutMs = 220;

    // `name`: the object name of the bubble's label.
    PetSpeechBubble(const QString &name, QWidget *parent);
    ~PetSpeechBubble() override;

    // Shows `text` (fading in), or fades the bubble out for none.
    void say(const std::optional<QString> &text, bool instant);
    // Places the box at the top of its stage, `width` wide and `height` high.
    void place(int width, int height);

    QLabel *label() const { return m_label; }
    // The bubble's opacity now (0 hidden, 1 shown).
    double opacity() const;

private:
    void placeLabel();

    QLabel *m_label = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    std::unique_ptr<UiAnimation> m_fade;
};
