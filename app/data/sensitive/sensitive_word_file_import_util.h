#pragma once

// Word lists from .txt files: the author picks a file, a worker reads and decodes it.
// UTF-8 is tried strictly first, then GBK; a file that is neither, or too large, or
// unreadable fails with a message the dialog shows.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

class SensitiveWordFileImportError : public std::runtime_error {
public:
    explicit SensitiveWordFileImportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class SensitiveWordFileImportUtil {
public:
    // A word list is a few hundred kilobytes; anything far larger is not one.
    static constexpr qint64 kMaxFileBytes = 8LL * 1024 * 1024;
    static constexpr const char *kTooLargeText = "txt文件超过8MB，无法导入";
    static constexpr const char *kUnreadableText = "txt文件读取失败，请重试";
    static constexpr const char *kUndecodableText = "txt文件编码无法识别，请另存为UTF-8后重试";

    // The chosen file's text, or nothing when the choice was cancelled. Throws
    // SensitiveWordFileImportError.
    static QCoro::Task<std::optional<QString>> pickTextContent();
    // Reads and decodes one file on a worker. Throws SensitiveWordFileImportError.
    static QCoro::Task<QString> readTextFile(QString path);
    // Strict UTF-8 (a byte-order mark kept as U+FEFF), else GBK; nothing when neither
    // fits, a GBK decoding that yields private-use characters included (bytes such as
    // 0xFF decode to them without an error).
    static std::optional<QString> decode(const QByteArray &bytes);
};
