#pragma once

// "复制结构" and "应用结构" beside the card's "自定义属性" heading: two small text
// buttons; one without an action is shown disabled.

#include <QWidget>

#include <functional>

class CharacterAttributeStructureActions : public QWidget {
public:
    CharacterAttributeStructureActions(std::function<void()> onCopy, std::function<void()> onApply, QWidget *parent = nullptr);
};
