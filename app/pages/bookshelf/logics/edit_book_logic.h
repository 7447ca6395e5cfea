#pragma once

// What the book dialog does with its input: the checks, the custom cover file and the
// create and update writes. A new book keeps its texts as typed; an edited one is
// trimmed and written column by column, so a save never undoes what changed since the
// dialog opened.

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

class BookshelfEnvironment;

// An input the dialog refuses; the message is shown as it is.
class BookEditRefusal : public std::runtime_error {
public:
    explicit BookEditRefusal(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct EditBookInput {
    QString name;
    QString author;
    QString tag;
    QString selectedPreset;
    // A cropped custom picture not yet saved.
    std::optional<QByteArray> customCoverBytes;
    bool usePreset = true;
};

class EditBookLogic {
public:
    static constexpr int kNameLimit = 40;
    static constexpr int kAuthorLimit = 40;
    static constexpr int kTagLimit = 600;
    static constexpr const char *kCoverFolder = "vrek_images";
    static constexpr const char *kEmptyName = "书籍名称不能为空";
    static constexpr const char *kBookGone = "书籍已被删除，修改未保存";
    static constexpr const char *kBrokenPicture = "图片文件不完整或已损坏，请重新选择";
    static constexpr const char *kPictureTooLarge = "图片尺寸过大，请先缩小后再选择";
    // "图片文件不能超过<N>MB".
    static QString fileTooLargeText(qint64 maxBytes);

    // The first refusal of the trimmed texts (name, author, introduction), or nothing.
    // `existing`: the stored book, whose own values widen the limits.
    static std::optional<QString> validate(const EditBookInput &input, const BookEntity *existing);

    // Writes "vrek_images/cover_<epoch ms>.jpg" and gives that relative path.
    static QCoro::Task<QString> saveCoverFile(QByteArray bytes);
    // Whether a cover text names a file of the covers folder ("vrek_images/<plain
    // name>"); anything else is an address for the image cache, never a path.
    static bool isLocalCoverPath(const QString &cover);

    // Throws BookEditRefusal for refused input; database and file errors pass on.
    static QCoro::Task<BookEntity> createBook(EditBookInput input, QString groupId, WriterSession session,
                                              std::shared_ptr<BookshelfEnvironment> environment);
    // Changes `book` in place as stored.
    static QCoro::Task<> updateBook(BookEntity *book, EditBookInput input, WriterSession session,
                                    std::shared_ptr<BookshelfEnvironment> environment);
};
