#pragma once

// What is painted behind the editor: the page colour in the dark theme; otherwise a
// colour, a built-in picture stretched to the area, an own picture or a cloud picture
// scaled to cover it. Pictures are decoded in a worker; the scaled copy is kept per
// size, so repaints only draw.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

class CachedImage;
class EditorConfigLogic;

class EditorBackgroundWidget : public QWidget {
public:
    enum class Shown { pageColor, color, builtInPicture, ownPicture, cloudPicture, nothing };

    explicit EditorBackgroundWidget(std::shared_ptr<EditorConfigLogic> logic, QWidget *parent = nullptr);
    ~EditorBackgroundWidget() override;

    // The view behind the editor and behind the previews of the editor's dialogs.
    static EditorBackgroundWidget *currentBgWidget(std::shared_ptr<EditorConfigLogic> logic, QWidget *parent);

    Shown shown() const { return m_shown; }
    // The decoded picture of a built-in or own picture (null while decoding or when
    // there is none).
    const QImage &picture() const { return m_picture; }
    bool isDecoding() const { return m_decoding; }
    CachedImage *cloudImage() const { return m_cloud; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    // What the view shows changed: it repaints, and so do the fields painting it.
    void shownChanged();
    void showPicture(const QString &source, bool fromResource);
    void decodePicture(const QString &file, quint64 generation);
    const QPixmap &scaledPicture();

    std::shared_ptr<EditorConfigLogic> m_logic;
    Shown m_shown = Shown::nothing;
    QColor m_color;
    QString m_source;
    QImage m_picture;
    bool m_decoding = false;
    quint64 m_generation = 0;
    QPixmap m_scaled;
    QSize m_scaledFor;
    CachedImage *m_cloud = nullptr;
};
