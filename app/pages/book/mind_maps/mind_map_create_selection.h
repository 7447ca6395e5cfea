#pragma once

// What the author chose for a new mind map: its trimmed name and the preset ids of its
// template, style and layout.

#include <QString>

struct MindMapCreateSelection {
    QString title;
    QString templateId = QStringLiteral("blank");
    QString style = QStringLiteral("minimal");
    QString layout = QStringLiteral("side");

    bool operator==(const MindMapCreateSelection &) const = default;
};
