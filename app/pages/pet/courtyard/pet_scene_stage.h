#pragma once

// The pet standing in its courtyard: the speech bubble above it, its shadow or nest, and
// the pet itself, which a click strokes, a right click offers a nap (or wakes it) and a
// long press puts to sleep or wakes. And the courtyard's backdrop behind every scene: a
// sky colour, the day or night picture, and a breeze that moves only while the scene is
// in front.

#include "data/pet/pet_change_notifier.h"
#include "pages/pet/kit/pet_speech_bubble.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class LottieComposition;
class MouseHover;
class PetArt;
class PetNestStage;
class PetSceneLogic;
class QLabel;

class PetSceneStage : public QWidget {
public:
    static constexpr int kBubbleWidth = PetSpeechBubble::kWidth;
    static constexpr int kGap = 8;

    PetSceneStage(std::shared_ptr<PetSceneLogic> scene, double size, QWidget *parent = nullptr);
    ~PetSceneStage() override;

    // The height kept above the stage for the speech bubble.
    static double speechSpaceFor(const QWidget *context = nullptr);
    // The accessibility label and hint of the pet square for the scene now.
    static QString accessibleLabel(const PetSceneLogic &scene);
    static QString accessibleHint(const PetSceneLogic &scene);

    // Re-reads the scene (the courtyard calls it on every change).
    void refresh();
    void setStageSize(double size);
    double stageSize() const { return m_size; }
    PetArt *art() const { return m_art; }
    PetNestStage *nest() const { return m_nest; }
    MouseHover *square() const { return m_square; }
    QLabel *bubble() const { return m_speech->label(); }
    // The bubble's opacity now (0 hidden, 1 shown).
    double bubbleOpacity() const;
    bool showsShadow() const { return m_shadow; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildArt();
    void layoutParts();
    void openPoseMenu();

    std::shared_ptr<PetSceneLogic> m_scene;
    double m_size;
    qint64 m_artGeneration = -1;
    PetSpeechBubble *m_speech = nullptr;
    MouseHover *m_square = nullptr;
    PetNestStage *m_nest = nullptr;
    PetArt *m_art = nullptr;
    bool m_shadow = true;
    std::optional<QString> m_lastSpeech;
};

class PetSceneBackground : public QWidget {
public:
    static constexpr int kDecodeWidth = 886;

    explicit PetSceneBackground(bool animate, QWidget *parent = nullptr);
    ~PetSceneBackground() override;

    void setAnimate(bool animate);
    bool animate() const { return m_animate; }
    static QColor skyColor(bool dark);
    // The picture decoded (or failed: the sky only).
    bool pictureReady() const { return !m_picture.isNull(); }
    bool pictureFailed() const { return m_pictureFailed; }
    bool breezeRunning() const;
    // The breeze's frame now (tests: a frozen breeze keeps it).
    int breezeFrame() const;
    LottieComposition *breeze() const { return m_breeze.get(); }
    // Decodes the picture of the appearance (at once; the view does it on a worker).
    static QImage decode(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadPicture();
    void setupBreeze();
    void evaluateBreeze();
    void refreshAppearance();

    bool m_animate;
    bool m_dark = false;
    bool m_reducedMotion = false;
    QImage m_picture;
    bool m_pictureFailed = false;
    quint64 m_loadSerial = 0;
    QPixmap m_scaled;
    QSize m_scaledFor;
    std::unique_ptr<LottieComposition> m_breeze;
    quint64 m_motionListener = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
