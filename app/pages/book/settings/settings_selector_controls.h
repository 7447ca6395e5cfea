#pragma once

// The grid controls of the editor settings panel: colours, pictures and cloud pictures
// under a title in the palette's secondary text colour, the selected entry ringed in
// the brand colour, and the chrome mode's segmented bar. A selected position outside
// the list marks nothing. Like the row controls they only report choices.

#include "entity/editor/editor_background_entity.h"
#include "pages/book/appearance/editor_theme_palette.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class CachedImage;

// A grid control's cells: which grid (0 the main one, 1 the custom one) and position.
struct SelectorCell {
    int grid = -1;
    int index = -1; // -1 with grid 1: the add cell
    bool isValid() const { return grid >= 0; }
};

// Colours as "0x" + eight hexadecimal digits, 7 to a row, each a filled circle; with a
// custom list a second grid follows whose first cell adds a colour and whose other
// cells offer "删除颜色" on a right click.
class ColorSelectorItem : public QWidget {
public:
    struct Params {
        QString title;
        QStringList colors;
        int selected = -1;
        std::function<void(int)> onSelected;
        bool hasCustom = false;
        QStringList customColors{};
        int customSelected = -1;
        std::function<void(int)> onCustomSelected{};
        std::function<void()> onAdd{};
        std::function<void(int)> onRemove{};
    };
    static constexpr int kColumns = 7;

    explicit ColorSelectorItem(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QString title() const { return m_params.title; }
    void setParams(Params params);
    // Cells of the main grid, and of the custom grid (add cell included).
    int cellCount(int grid) const;
    QRect cellRect(SelectorCell cell) const;
    SelectorCell cellAt(QPoint pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {218, heightForWidth(218)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double cellSize(int width) const;
    QRect boxRect() const;

    Params m_params;
};

// Pictures in 4 columns of 1.5:1 cells. With own pictures the first cell adds one and a
// right click on a picture offers "删除图片"; the pictures are files at relative paths
// under the application-support folder. Without, the cells are application assets.
class ImageSelectorItem : public QWidget {
public:
    struct Params {
        QString title;
        bool ownImages = false;
        QStringList images;
        int selected = -1;
        std::function<void(int)> onSelected;
        std::function<void()> onAdd{};
        std::function<void(int)> onRemove{};
    };
    static constexpr int kColumns = 4;

    explicit ImageSelectorItem(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QString title() const { return m_params.title; }
    void setParams(Params params);
    int cellCount() const;
    // Cell 0 is the add cell when own pictures are shown.
    QRect cellRect(int cell) const;
    int cellAt(QPoint pos) const;
    // The picture shown for an image (null while loading or when the file is missing).
    QImage thumbnail(int image) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {218, heightForWidth(218)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void loadThumbnails();

    Params m_params;
};

// Like ImageSelectorItem with own pictures, for the account's cloud backgrounds shown
// through the cached network image view. The add cell is always there.
class CloudImageSelectorItem : public QWidget {
public:
    struct Params {
        QString title;
        QList<EditorBackgroundItemEntity> items;
        int selected = -1;
        std::function<void(int)> onSelected;
        std::function<void()> onAdd{};
        std::function<void(int)> onRemove{};
    };

    explicit CloudImageSelectorItem(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QString title() const { return m_params.title; }
    void setParams(Params params);
    int cellCount() const { return int(m_params.items.size()) + 1; }
    QRect cellRect(int cell) const;
    int cellAt(QPoint pos) const;
    const QList<CachedImage *> &images() const { return m_images; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {218, heightForWidth(218)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeImages();

    Params m_params;
    QList<CachedImage *> m_images;
};

// "界面样式": two halves, "清晰融合" (adaptive) and "通透背景" (transparent), and a line
// describing the current one. Choosing the other half reports it; the current half
// reports nothing.
class EditorChromeModeSelectorItem : public QWidget {
public:
    EditorChromeModeSelectorItem(EditorChromeMode mode, std::function<void(EditorChromeMode)> onChanged,
                                 QWidget *parent = nullptr);

    EditorChromeMode mode() const { return m_mode; }
    QString title() const { return QStringLiteral("界面样式"); }
    void setMode(EditorChromeMode mode);
    QWidget *half(EditorChromeMode mode) const;
    static QString label(EditorChromeMode mode);
    static QString description(EditorChromeMode mode);
    QSize sizeHint() const override { return {218, 112}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    class Half;
    void choose(EditorChromeMode mode);

    EditorChromeMode m_mode;
    std::function<void(EditorChromeMode)> m_onChanged;
    Half *m_halves[2] = {nullptr, nullptr};
};

// Shared by the grid controls: the "删除…" menu at a right click's point.
namespace settings_controls {
void showDeleteMenu(QWidget *anchor, QPoint localPos, const QString &title, std::function<void()> onDelete);
}
