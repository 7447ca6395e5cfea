#pragma once

// The image markup editor as the rest of the program sees it: `show` puts the dark
// editor panel on the dialog layer and answers once, with the result file when the
// author presses "完成" and the export succeeds, with nothing after "取消" or an image
// that cannot be edited. The caller owns the file ("image_markup/image_markup_<id>.jpg"
// in the temporary directory).
//
// The post editor's image tiles open it; until that editor exists nothing in the main
// window does.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ImageMarkupButton;
class ImageMarkupCanvasWidget;
class ImageMarkupDocument;
class QLabel;
class ValueSlider;
enum class ImageMarkupEditTool;

class CircleImageMarkupEditorDialog {
public:
    static constexpr const char *kTag = "circle_image_markup_editor_dialog";

    // `file`: a picture on this computer; otherwise `imageKey`, an uploaded picture's
    // address, fetched through the image cache.
    static QCoro::Task<std::optional<QString>> show(std::optional<QString> file, QString imageKey);
};

// The editor's panel: title bar, canvas area, toolbar.
class CircleImageMarkupEditorView : public QWidget {
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 720;

    struct Params {
        std::optional<QString> file;
        QString imageKey;
        std::function<void(const QString &)> onComplete{};
        std::function<void()> onCancel{};
    };

    explicit CircleImageMarkupEditorView(Params params, QWidget *parent = nullptr);
    ~CircleImageMarkupEditorView() override;

    // 980 × 720, at most 92 % of the window's width and 90 % of its height.
    static QSize panelSize(QSize window);

    std::shared_ptr<ImageMarkupDocument> document() const { return m_document; }
    ImageMarkupCanvasWidget *canvas() const { return m_canvas; }
    ImageMarkupButton *cancelButton() const { return m_cancel; }
    ImageMarkupButton *doneButton() const { return m_done; }
    QWidget *exportSpinner() const;
    ImageMarkupButton *toolButton(ImageMarkupEditTool tool) const;
    ImageMarkupButton *rotateButton() const { return m_rotate; }
    ImageMarkupButton *undoButton() const { return m_undo; }
    QWidget *colorRow() const { return m_colorRow; }
    const QList<ImageMarkupButton *> &swatches() const { return m_swatches; }
    QWidget *brushRow() const { return m_brushRow; }
    QWidget *mosaicRow() const { return m_mosaicRow; }
    ValueSlider *brushSlider() const { return m_brushSlider; }
    ValueSlider *mosaicSlider() const { return m_mosaicSlider; }

    // "取消" and the end of a failed load: refused while exporting or processing.
    void close();
    // "完成".
    void complete();
    // Re-applies the document's state to the controls.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildTitleBar();
    QWidget *buildToolbar();
    void finish(const QString &path);

    Params m_params;
    std::shared_ptr<ImageMarkupDocument> m_document;
    ImageMarkupCanvasWidget *m_canvas = nullptr;
    ImageMarkupButton *m_cancel = nullptr;
    ImageMarkupButton *m_done = nullptr;
    QWidget *m_exportSpinner = nullptr;
    QList<ImageMarkupButton *> m_tools;
    ImageMarkupButton *m_rotate = nullptr;
    ImageMarkupButton *m_undo = nullptr;
    QWidget *m_colorRow = nullptr;
    QList<ImageMarkupButton *> m_swatches;
    QWidget *m_brushRow = nullptr;
    QWidget *m_mosaicRow = nullptr;
    ValueSlider *m_brushSlider = nullptr;
    ValueSlider *m_mosaicSlider = nullptr;
    bool m_answered = false;
};
