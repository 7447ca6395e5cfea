#pragma once

// Loads and decodes what the first frame of a courtyard needs before it is shown: the
// backdrop of the day or night look (at 886 px wide), the nest's two layers, the pet's
// composed animation with its outfits and, unless motion is reduced, the breeze. When the
// wished scene (the pet's animation or outfits, the nest, the look) changed meanwhile, it
// prepares again. Fails with a state error when the scene can no longer be shown
// ("请返回后重新进入小院。") or a picture cannot be decoded ("场景图片暂未准备好，请重试。").

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct PetSceneVisual {
    QString animation;
    QString head;
    QString chest;
    QString nest;
    QString identity() const;
};

QCoro::Task<> preparePetScene(QPointer<QWidget> element, std::function<PetSceneVisual()> visual,
                              std::function<bool()> current);

// The nest layers a visual loads: none for an empty code, "paper-nest" for an unknown one.
QString petPreparedNest(const QString &code);
