#pragma once

// The book dialog ("新建作品", or "修改作品信息" for a book that exists): creates a
// book or edits one, with its name, author, introduction and cover (a preset, or a
// picture of the author's cropped to the cover's shape). Shown on the dialog layer; `onSaved` runs after it closed on a save.
// Refused input, database and file errors are told as toasts and the dialog stays
// open with what was typed.

#include "entity/book/book_entity.h"
#include "pages/bookshelf/logics/edit_book_logic.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class BookshelfEnvironment;
class BookshelfClickable;
class QLineEdit;
class QPlainTextEdit;
class QLabel;

class EditBookDialog {
public:
    static constexpr const char *kTag = "edit_book_dialog";
    static constexpr const char *kCoverPickerTag = "book_cover_preset_dialog";
    static constexpr double kCropRatio = 0.74;

    std::optional<BookEntity> book{};
    QString groupId{};
    std::function<void(const BookEntity &)> onSaved{};
    std::shared_ptr<BookshelfEnvironment> environment{};

    DialogHandle show() const;
};

class EditBookView;

// The cover picker: the ten presets and "自定义".
class BookCoverPickerView : public DialogCard {
public:
    static constexpr int kWidth = 560;
    explicit BookCoverPickerView(QPointer<EditBookView> owner);

    QList<BookshelfClickable *> tiles() const { return m_tiles; }
    BookshelfClickable *customButton() const { return m_custom; }

private:
    QPointer<EditBookView> m_owner;
    QList<BookshelfClickable *> m_tiles;
    BookshelfClickable *m_custom = nullptr;
};

class EditBookView : public DialogCard {
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kPreviewWidth = 151;
    static constexpr int kPreviewHeight = 201;

    explicit EditBookView(EditBookDialog params);

    // "新建作品", or "修改作品信息" for a book that exists.
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *authorField() const { return m_author; }
    QPlainTextEdit *introField() const { return m_intro; }
    BookshelfClickable *preview() const { return m_preview; }
    QWidget *confirmButton() const { return m_confirm; }
    QList<QLabel *> counters() const { return m_counters; }

    const QString &selectedPreset() const { return m_selectedPreset; }
    bool usePreset() const { return m_usePreset; }
    bool hasCustomCover() const { return m_customCoverBytes.has_value(); }
    bool isSaving() const { return m_saving; }
    EditBookInput input() const;

    // The picker's actions.
    void showCoverPicker();
    void selectPreset(const QString &name);
    void showImagePicker();
    // A picked file's bytes, checked already: to the crop dialog.
    void cropPicture(const QByteArray &bytes);
    // The crop's result: the cover from now on; its preview is decoded in a worker.
    void setCustomCover(const QByteArray &cropped);
    // The preview of `cropped` (null: it did not decode, and the cover goes back).
    void previewDecoded(const QByteArray &cropped, const QImage &image);
    void confirm();
    void paintPreview(QPainter &p, const QRect &rect);

    // The save's end (called by its task).
    void saveFinished(std::optional<BookEntity> saved);

private:
    void refresh();

    EditBookDialog m_params;
    QString m_selectedPreset;
    std::optional<QByteArray> m_customCoverBytes;
    QPixmap m_customCoverPixmap;
    bool m_usePreset = true;
    bool m_saving = false;
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_author = nullptr;
    QPlainTextEdit *m_intro = nullptr;
    BookshelfClickable *m_preview = nullptr;
    QWidget *m_confirm = nullptr;
    QList<QLabel *> m_counters;
    DialogCloser m_close;
};
