/*
 * Checks the sandbox file helpers and the storage path helpers against a real file system below
 * the directories of the test environment. A typical test awaits a FileUtil task and then inspects
 * the disk directly through Qt or POSIX calls, so the returned path and the actual effect are
 * verified separately. errorOf turns a thrown FileSystemError into a value, which lets tables of
 * bad paths run through one loop. Some checks need the application folder to be absent at the
 * start, so they depend on tests not sharing leftovers.
 */
#include "await.h"
#include "test_env.h"

#include "utils/file_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using testenv::await;

namespace {

QString appSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A missing file and an empty one both give an empty array, so only a comparison with non-empty
// content also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first. The file is flushed and closed when f goes out of scope, so the
// content is readable once this returns. A failed ASSERT leaves only this helper, not the calling
// test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The FileSystemError `action` throws, or a failure when it throws none.
std::optional<FileSystemError> errorOf(const std::function<void()> &action)
{
    // Only FileSystemError is caught; an exception of another type passes through and fails the
    // test.
    try {
        action();
    } catch (const FileSystemError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(FileUtil, SaveFileToSandBoxReturnsTheRelativePath)
{
    // With no folder given, the file lands directly in the application folder and the returned
    // path is the bare name.
    EXPECT_EQ(await(FileUtil::saveFileToSandBox("cover", QStringLiteral("a.png"), QString())), QStringLiteral("a.png"));
    EXPECT_EQ(readAll(appSupport() + QStringLiteral("/a.png")), QByteArray("cover"));

    // The folder must be absent here, so that the next save proves it creates the folder itself.
    EXPECT_FALSE(QFileInfo::exists(appSupport() + QStringLiteral("/vrek_images")));
    EXPECT_EQ(await(FileUtil::saveFileToSandBox("one", QStringLiteral("书.png"), QStringLiteral("vrek_images"))),
              QStringLiteral("vrek_images/书.png"));
    // Saving under a name already in use replaces the content and returns the same path.
    EXPECT_EQ(await(FileUtil::saveFileToSandBox("two", QStringLiteral("书.png"), QStringLiteral("vrek_images"))),
              QStringLiteral("vrek_images/书.png"));
    EXPECT_EQ(readAll(appSupport() + QStringLiteral("/vrek_images/书.png")), QByteArray("two"));

    // The returned path does not tell which base directory it belongs to, so a caller has to
    // remember the directory type along with it.
    EXPECT_EQ(await(FileUtil::saveFileToSandBox("x", QStringLiteral("up.jpg"), QStringLiteral("vrek_images"),
                                                DirectoryType::temporary)),
              QStringLiteral("vrek_images/up.jpg"));
    EXPECT_EQ(readAll(FileUtil::directoryPath(DirectoryType::temporary) + QStringLiteral("/vrek_images/up.jpg")),
              QByteArray("x"));

    // The round trip through the other helpers.
    const auto found = await(FileUtil::getFileFromSandBox(QStringLiteral("vrek_images/书.png")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, appSupport() + QStringLiteral("/vrek_images/书.png"));
    await(FileUtil::deleteFileFromSandBox(QStringLiteral("vrek_images/书.png")));
    EXPECT_FALSE(QFileInfo::exists(*found));
    // Deleting a file that is already gone counts as success.
    EXPECT_NO_THROW(await(FileUtil::deleteFileFromSandBox(QStringLiteral("vrek_images/书.png"))));
    EXPECT_FALSE(await(FileUtil::getFileFromSandBox(QStringLiteral("vrek_images/书.png"))).has_value());
}

TEST(FileUtil, EmptyPathsAndFoldersGiveNothing)
{
    EXPECT_FALSE(await(FileUtil::getFileFromSandBox(QString())).has_value());
    EXPECT_NO_THROW(await(FileUtil::deleteFileFromSandBox(QString())));
    EXPECT_FALSE(QFileInfo::exists(appSupport())) << "an empty path touched the disk";

    // A folder is not a file to these helpers: looking it up gives nothing, and deleting it leaves
    // it in place.
    QDir().mkpath(appSupport() + QStringLiteral("/vrek_fonts"));
    EXPECT_FALSE(await(FileUtil::getFileFromSandBox(QStringLiteral("vrek_fonts"))).has_value());
    EXPECT_NO_THROW(await(FileUtil::deleteFileFromSandBox(QStringLiteral("vrek_fonts"))));
    EXPECT_TRUE(QFileInfo(appSupport() + QStringLiteral("/vrek_fonts")).isDir());

    // Here an empty path is valid and means the base directory itself, unlike in the lookup above.
    EXPECT_EQ(await(FileUtil::getAbsolutePathFromSandBox(QString())), appSupport());
    EXPECT_EQ(await(FileUtil::getAbsolutePathFromSandBox(QStringLiteral("hive"))), appSupport() + QStringLiteral("/hive"));
}

TEST(FileUtil, PathsThatLeaveTheirDirectoryAreRefused)
{
    // A file the escaping paths below would reach.
    const QString outside = testenv::testRoot() + QStringLiteral("/outside.txt");
    writeFile(outside, "keep");
    const QString up = QDir(appSupport()).relativeFilePath(outside);
    // Guards the setup: if the outside file were below the application folder, the loop would be
    // testing an ordinary path.
    ASSERT_TRUE(up.startsWith(QStringLiteral("../")));

    // Four ways out: climbing at once, going down and then further up ("vrek_images/../../x"
    // reduces to "../x"), the bare parent, and an absolute path.
    for (const QString &path : {up, QStringLiteral("vrek_images/../../x"), QStringLiteral(".."), outside}) {
        SCOPED_TRACE(path.toStdString());
        const auto error = errorOf([&] { await(FileUtil::getAbsolutePathFromSandBox(path)); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), QStringLiteral("路径超出应用目录"));
        // Resolving and saving raise an error for such a path, while looking up treats it as
        // absent and deleting does nothing.
        EXPECT_FALSE(await(FileUtil::getFileFromSandBox(path)).has_value());
        EXPECT_NO_THROW(await(FileUtil::deleteFileFromSandBox(path)));
        EXPECT_TRUE(errorOf([&] { await(FileUtil::saveFileToSandBox("x", QStringLiteral("f"), path)); }).has_value());
    }
    // Shows that none of the deletes and saves above reached the file.
    EXPECT_EQ(readAll(outside), QByteArray("keep"));

    // Inner ".." that stays inside is an ordinary path.
    EXPECT_EQ(await(FileUtil::getAbsolutePathFromSandBox(QStringLiteral("vrek_images/../memo"))),
              appSupport() + QStringLiteral("/memo"));

    // A name has to be a single path component. "a/b" would stay inside the folder and is still
    // refused, because the folder is a separate argument.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("../outside.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const auto error = errorOf([&] { await(FileUtil::saveFileToSandBox("x", name, QStringLiteral("vrek_images"))); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), QStringLiteral("文件名无效"));
    }
}

TEST(FileUtil, TheTemporaryDirectoryIsPrivateToTheUser)
{
    // One left open to others (by hand, or by an older build) is closed again.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The mode mkpath gives depends on the umask, so the chmod after it sets the open mode
    // exactly.
    QDir().mkpath(cache + QStringLiteral("/tmp"));
    ::chmod(QFile::encodeName(cache + QStringLiteral("/tmp")).constData(), 0755);

    // The call does more than build a string: it also has to bring the existing folder to the
    // private mode checked below.
    const QString dir = FileUtil::directoryPath(DirectoryType::temporary);
    EXPECT_EQ(dir, cache + QStringLiteral("/tmp"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &info), 0);
    // The mask drops the file type bits that st_mode carries besides the permissions.
    EXPECT_EQ(info.st_mode & 0777, mode_t(0700));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(await(FileUtil::getAbsolutePathFromSandBox(QStringLiteral("report_evidence"), DirectoryType::temporary)),
              dir + QStringLiteral("/report_evidence"));
}

TEST(FileUtil, TheDefaultBackupFolderIsInTheDocumentsFolder)
{
    const QString path = await(FileUtil::getDefaultBakPath());
    EXPECT_EQ(path, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Sorvantine备份"));
    // Asking for the default path must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(StoragePath, EnsureStorageDirectoryTellsWhatIsInTheWay)
{
    const QString root = testenv::testRoot() + QStringLiteral("/storage");
    QDir().mkpath(root + QStringLiteral("/existing"));
    writeFile(root + QStringLiteral("/file"), "x");
    // The link targets are relative, so they resolve against the folder holding the link and stay
    // inside the test root.
    ASSERT_EQ(::symlink("existing", QFile::encodeName(root + QStringLiteral("/linkToDir")).constData()), 0);
    ASSERT_EQ(::symlink("file", QFile::encodeName(root + QStringLiteral("/linkToFile")).constData()), 0);
    ASSERT_EQ(::symlink("gone", QFile::encodeName(root + QStringLiteral("/dangling")).constData()), 0);
    QDir().mkpath(root + QStringLiteral("/locked"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555);
    const bool lockedIsWritable = ::access(QFile::encodeName(root + QStringLiteral("/locked")).constData(), W_OK) == 0;

    struct Case {
        QString path;
        QString error; // empty: succeeds
    };
    // The two messages separate two situations: something other than a folder sits at the path
    // itself, or a folder on the way cannot be entered or created, as with "/file/below", whose
    // parent is a plain file.
    std::vector<Case> cases = {
        {root + QStringLiteral("/new/nested/备份"), {}},
        {root + QStringLiteral("/existing"), {}},
        {root + QStringLiteral("/linkToDir"), {}},
        {root + QStringLiteral("/file"), QStringLiteral("存储目录不是普通目录")},
        {root + QStringLiteral("/linkToFile"), QStringLiteral("存储目录不是普通目录")},
        {root + QStringLiteral("/dangling"), QStringLiteral("存储目录不是普通目录")},
        {root + QStringLiteral("/file/below"), QStringLiteral("存储目录发生变化")},
        // The kernel refuses new folders here whoever asks.
        {QStringLiteral("/proc/sorvantine-backup/books"), QStringLiteral("存储目录发生变化")},
    };
    // A folder without write permission (root writes anyway, so the case is left out then).
    if (!lockedIsWritable) cases.push_back({root + QStringLiteral("/locked/backup"), QStringLiteral("存储目录发生变化")});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto error = errorOf([&] { ensureStorageDirectory(c.path); });
        if (c.error.isEmpty()) {
            EXPECT_FALSE(error.has_value()) << (error ? error->what() : "");
            EXPECT_TRUE(QFileInfo(c.path).isDir());
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->message(), c.error);
            // The error names the whole requested path, not the ancestor that caused the failure.
            EXPECT_EQ(error->path(), c.path);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/gone"))); // nothing made behind the dangling link
    ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
}

TEST(StoragePath, ResolveStoragePathKeepsTheMissingTail)
{
    // Results come back with links resolved, so the expected root must be canonical too; otherwise
    // a link above the test root would break every comparison.
    const QString root = QFileInfo(testenv::testRoot()).canonicalFilePath() + QStringLiteral("/resolve");
    QDir().mkpath(root + QStringLiteral("/real/books"));
    ASSERT_EQ(::symlink("real", QFile::encodeName(root + QStringLiteral("/link")).constData()), 0);

    struct Case {
        QString input;
        QString expected;
    };
    // In the third case link becomes real, "x/.." cancels out although x does not exist, and the
    // trailing slash is dropped, giving "/real/备份".
    const std::vector<Case> cases = {
        {root + QStringLiteral("/real/books"), root + QStringLiteral("/real/books")},
        {root + QStringLiteral("/link/books/2026/一月"), root + QStringLiteral("/real/books/2026/一月")},
        {root + QStringLiteral("/link/./x/../备份/"), root + QStringLiteral("/real/备份")},
        {root + QStringLiteral("/link"), root + QStringLiteral("/real")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(await(resolveStoragePath(c.input)), c.expected);
    }
    // A relative path is taken from the working folder.
    const QString saved = QDir::currentPath();
    // Entering through the link shows that the working folder is resolved as well: "a/b" comes out
    // below real, not below link.
    QDir::setCurrent(root + QStringLiteral("/link"));
    EXPECT_EQ(await(resolveStoragePath(QStringLiteral("a/b"))), root + QStringLiteral("/real/a/b"));
    // The working folder belongs to the whole process, so it is put back before the test goes on.
    QDir::setCurrent(saved);

    // An empty path is an error and is not read as the working folder.
    const auto error = errorOf([&] { await(resolveStoragePath(QString())); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("无法解析存储路径"));
}
