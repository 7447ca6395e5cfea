// Files replaced through a temporary file: committed, abandoned, or refused.

#include "test_env.h"

#include "utils/durable_file.h"
#include "utils/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(DurableFile, ReplacesOnCommitOnlyAndKeepsLongTextsWhole)
{
    const QString folder = testenv::testRoot() + QStringLiteral("/files");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/书.txt");
    DurableFile::writeUtf8(path, QStringLiteral("旧的"));

    {
        DurableFile abandoned(path);
        abandoned.writeUtf8(QStringLiteral("写了一半"));
    } // no commit: the old file stays, and no temporary file is left
    EXPECT_EQ(bytesOf(path), QStringLiteral("旧的").toUtf8());
    // Hidden files are listed too, so a leftover temporary file would be seen even if its name
    // began with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"书.txt"});

    // A character outside the basic plane right where the text is cut into pieces.
    const QString text = QString((1 << 20) - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F4D6") + QStringLiteral("尾");
    // 1,048,575 letters put the two halves of the character at units 1,048,575 and 1,048,576, on
    // either side of a cut at 2^20. Encoding each half alone would lose the character.
    DurableFile::writeUtf8(path, text);
    EXPECT_EQ(QString::fromUtf8(bytesOf(path)), text);

    const QString copy = folder + QStringLiteral("/副本.txt");
    DurableFile::copy(path, copy);
    EXPECT_EQ(bytesOf(copy), bytesOf(path));
}

// Covers a missing parent folder, a folder standing at the target, and a copy without a source.
TEST(DurableFile, RefusedWritesThrowAndLeaveNothing)
{
    const QString root = testenv::testRoot();
    const QString folderInTheWay = root + QStringLiteral("/是文件夹");
    QDir().mkpath(folderInTheWay);
    const QString targets[] = {root + QStringLiteral("/missing/a.txt"), folderInTheWay};
    for (const QString &target : targets) {
        EXPECT_THROW(DurableFile::writeUtf8(target, QStringLiteral("x")), FileSystemError) << target.toStdString();
    }
    // The refused write must not have replaced the folder.
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
    EXPECT_THROW(DurableFile::copy(root + QStringLiteral("/missing.zip"), root + QStringLiteral("/b.zip")),
                 FileSystemError);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/b.zip")));
    // A refused write does not create the missing parent folder either.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/missing")));
}
