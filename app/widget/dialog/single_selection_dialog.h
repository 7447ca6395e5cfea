#pragma once

// One choice from a short list, shown as a drop-down field in a small dialog with
// cancel and confirm buttons. The chosen index arrives after the dialog closed.

#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>

#include <functional>

class SingleSelectionDialog {
public:
    QString tag{};
    QString title;
    QStringList items;
    int selectedIndex = 0;
    std::function<void(int)> onSelected{};

    DialogHandle show() const;
};
