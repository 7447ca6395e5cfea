#pragma once

// The grid-line section at the end of the editor settings panel's basic list: the
// switch that shows the ruled lines and, while they are on, their alignment, weight,
// pattern and colour. The pattern tiles are drawn by the editor's own line painter.
// The section keeps no state: it reads the configuration, changes it only through its
// operations, and rebuilds when something it shows has changed.

#include "pages/book/highlights/grid_line_painter.h"
#include "pages/book/settings/focusable_option_controls.h"

#include <QColor>
#include <QWidget>

#include <memory>

class EditorConfigLogic;
class SwitchItem;
class QVBoxLayout;

// Lines of one pattern every 7 pixels from 3.5 down, across the whole widget.
class GridLinePatternPreview : public QWidget {
public:
    GridLinePatternPreview(GridLinePattern pattern, const QColor &color, qreal strokeWidth, QWidget *parent = nullptr);
    GridLinePattern pattern() const { return m_rows.pattern; }
    // The rows a preview of that pattern, colour and stroke paints.
    static GridLineRows previewRows(GridLinePattern pattern, const QColor &color, qreal strokeWidth, qreal dpr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    GridLineRows m_rows;
    GridLinePainter m_painter;
};

class GridLineSettingWidget : public QWidget {
public:
    static constexpr int kSwitchRowHeight = 50;
    static constexpr int kPatternRowHeight = 58;
    static constexpr int kPatternGap = 6;
    static constexpr int kMaxDiyColors = 6;

    explicit GridLineSettingWidget(std::shared_ptr<EditorConfigLogic> config, QWidget *parent = nullptr);

    // The settings panel finds its rows by title; this block has none.
    QString title() const { return {}; }
    // "显示网格线", "靠近文字底部", "线条加粗" (the last two only while the lines show).
    SwitchItem *switchRow(const QString &title) const;
    QList<SwitchItem *> switchRows() const;
    // The four pattern tiles, and the colour options ("automatic" first, the add button
    // last); empty while the lines are off.
    QList<FocusableOption *> patternOptions() const;
    QList<FocusableOption *> colorOptions() const;
    // The width of a pattern tile in a row `available` wide.
    static int patternOptionWidth(int available) { return (available - 3 * kPatternGap) / 4; }

    // The add button: the picker, or the limit toast with six custom colours.
    void addColor();
    void rebuild();

    // The picker's preview: the editor background ruled in `color`.
    static QWidget *createColorPreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QString shownState() const;
    void addCaption(QVBoxLayout *column, const QString &text);
    void placePatternOptions();

    std::shared_ptr<EditorConfigLogic> m_config;
    QWidget *m_content = nullptr;
    QWidget *m_patternRow = nullptr;
    QString m_shownState;
};
