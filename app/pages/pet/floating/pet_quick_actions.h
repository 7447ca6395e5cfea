#pragma once

// The floating pet's menu: "摸摸它" (unless the pet has died), "宠物小院" and "完全隐藏",
// on the pet context menu under the tag "pet.quick-actions".

#include <QCoro/QCoroTask>

#include <functional>

class PetCoordinatorApi;
class QWidget;

QCoro::Task<> showPetQuickActions(QWidget *context, std::function<bool()> isCurrent, std::function<QCoro::Task<>()> onStroke,
                                  PetCoordinatorApi *coordinator = nullptr);
