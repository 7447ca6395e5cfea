#pragma once

// What the mind map tab shows while no mind map is selected: a picture and a hint.

#include <QWidget>

class SvgAssetWidget;
class QLabel;

class BookMindMapEmptyEditorWidget : public QWidget {
public:
    explicit BookMindMapEmptyEditorWidget(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    SvgAssetWidget *m_picture = nullptr;
    QLabel *m_hint = nullptr;
};
