// The files of one user's voice packages: the installation identifier, the task list
// (with the backup an interrupted switch leaves), the installed packages, and the
// statuses and failure texts the panel shows.

#include "test_env.h"

#include "data/http/http_client.h"
#include "data/speech/speech_download_status.h"
#include "data/speech/speech_download_store.h"
#include "utils/file_util.h"
#include "utils/format_error.h"
#include "utils/state_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Places files by hand in the folders the download store uses and checks what the store reads
// back, replaces or refuses; the status and error text tests need no files. storeWrite() and
// storeRead() bypass the store, so damaged input can be planted and results inspected
// independently. The task list test is one sequence: its steps work on the files left by the steps
// before, so their order matters.
void storeWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray storeRead(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 64 lower-case hexadecimal digits, the form directory() accepts further down.
const QString kSha = QString(64, u'b');

TEST(SpeechDownloadStatus, ProgressAndDetail)
{
    using P = SpeechDownloadPhase;
    EXPECT_EQ(SpeechDownloadStatus::size(1'572'864), QStringLiteral("1.5 MB"));
    EXPECT_EQ((SpeechDownloadStatus{P::transferring, 1'048'576, 2'097'152, "正在下载"}).detail(),
              QStringLiteral("1.0 MB / 2.0 MB · 50%"));
    // With no known total there is no percentage: 3'145'728 / 1'048'576 gives the 3.0 MB received.
    // With nothing received either, the next check falls back to the message.
    EXPECT_EQ((SpeechDownloadStatus{P::paused, 3'145'728, 0, "下载已暂停，可在同一任务内继续"}).detail(),
              QStringLiteral("已暂停 · 已下载 3.0 MB，可继续下载"));
    EXPECT_EQ((SpeechDownloadStatus{P::paused, 0, 0, "下载已暂停，可在同一任务内继续"}).detail(),
              QStringLiteral("下载已暂停，可在同一任务内继续"));
    EXPECT_EQ((SpeechDownloadStatus{P::failed, 5, 10, "坏了"}).detail(), QStringLiteral("坏了"));
    // A total of 0 gives 0.0 instead of a division by zero, and 15 of 10 bytes is capped at 1.0
    // instead of 1.5.
    EXPECT_EQ((SpeechDownloadStatus{P::transferring, 5, 0, ""}).progress(), 0.0);
    EXPECT_EQ((SpeechDownloadStatus{P::transferring, 15, 10, ""}).progress(), 1.0);
}

TEST(SpeechDownloadStore, TheInstallationIdentifierIsKeptOrMadeAnew)
{
    const QString root = SpeechDownloadStore::speechRoot();
    const QString made = SpeechDownloadStore::installation(root);
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(SpeechDownloadStore::installation(root), made);
    // The second value is 20 characters long, like the valid one below, so its inner spaces are
    // what rules it out. The third uses an allowed letter but is too long.
    for (const QByteArray &bad : {QByteArray("short"), QByteArray("has space in it 1234"), QByteArray(65, 'a')}) {
        storeWrite(root + "/installation", bad);
        const QString again = SpeechDownloadStore::installation(root);
        EXPECT_NE(again, QString::fromLatin1(bad));
        // The replacement is already on disk when the call returns, so the next start finds the
        // same identifier.
        EXPECT_EQ(storeRead(root + "/installation"), again.toLatin1());
    }
    // Blanks and the line break around the identifier are trimmed before it is checked; underscore
    // and hyphen are allowed inside.
    storeWrite(root + "/installation", "  abcdefghijklmnop_-12  \n");
    EXPECT_EQ(SpeechDownloadStore::installation(root), QStringLiteral("abcdefghijklmnop_-12"));
}

TEST(SpeechDownloadStore, TasksSurviveAnInterruptedSwitchAndACorruptListIsReported)
{
    const QString root = SpeechDownloadStore::userRoot(7);
    QDir().mkpath(root);
    // A missing list is an ordinary empty one, which must stay distinct from an unreadable one.
    EXPECT_FALSE(SpeechDownloadStore::loadTasks(root).unreadable);
    EXPECT_TRUE(SpeechDownloadStore::loadTasks(root).records.empty());

    const core::Json record{{"packageId", 3}, {"requestNo", "r"}, {"expectedSha256", kSha.toStdString()}};
    SpeechDownloadStore::saveTasks(root, {{3, record}});
    EXPECT_EQ(SpeechDownloadStore::loadTasks(root).records.at(3), record);
    EXPECT_FALSE(QFile::exists(root + "/tasks.json.tmp"));

    // Only the backup left: it is read.
    QFile::rename(root + "/tasks.json", root + "/tasks.json.bak");
    EXPECT_EQ(SpeechDownloadStore::loadTasks(root).records.at(3), record);
    // Saving again leaves one list.
    SpeechDownloadStore::saveTasks(root, {{3, record}, {4, record}});
    // A backup left behind would hold the older list with one record beside the new one with two.
    EXPECT_FALSE(QFile::exists(root + "/tasks.json.bak"));
    EXPECT_EQ(SpeechDownloadStore::loadTasks(root).records.size(), 2u);

    // Keys that are not decimal ids and values that are not objects are passed over.
    storeWrite(root + "/tasks.json", R"({"3":{"packageId":3},"x":{},"-1":{},"5":[1],"6":7})");
    // Just "3" remains: "x" and "-1" fail as keys, "5" holds an array and "6" a number. One bad
    // record does not make the whole list unreadable.
    EXPECT_EQ(SpeechDownloadStore::loadTasks(root).records.size(), 1u);
    // A corrupt list or one that is not an object: unreadable.
    for (const QByteArray &bad : {QByteArray("{\"3\":"), QByteArray("[1,2]"), QByteArray("\xff\xfe")}) {
        storeWrite(root + "/tasks.json", bad);
        EXPECT_TRUE(SpeechDownloadStore::loadTasks(root).unreadable) << bad.toStdString();
    }
}

TEST(SpeechDownloadStore, OnlyCompletePackagesNamedByTheirFolderCountAsInstalled)
{
    const QString root = SpeechDownloadStore::userRoot(7);
    // Folder name and recorded digest are separate arguments so that they can disagree. The model
    // file is written in every case; `complete` decides on the voice table alone.
    const auto package = [&](const QString &folder, const QString &sha, bool complete, bool withRecord = true) {
        QDir().mkpath(root + "/" + folder);
        if (withRecord) {
            SpeechPackageEntity p;
            p.id = 3;
            p.sha256 = sha;
            storeWrite(root + "/" + folder + "/installed.json", QByteArray::fromStdString(p.toJson().dump()));
        }
        storeWrite(root + "/" + folder + "/model.int8.onnx", "m");
        if (complete) storeWrite(root + "/" + folder + "/voices.bin", "v");
    };
    package(kSha, kSha, true);
    package(QString(64, u'c'), QString(64, u'd'), true);   // the record names another folder
    package(QString(64, u'e'), QString(64, u'e'), false);  // no voice table
    package(QString(64, u'f'), QString(), true, false);    // no record
    package(QString(64, u'A'), QString(64, u'A'), true);   // not lower case
    // A partial download beside the five folders: it is not counted as installed and makes up the
    // sixth entry checked below.
    storeWrite(root + "/" + QString(64, u'1') + ".zip.part", "partial");
    const auto installed = SpeechDownloadStore::loadInstalled(root);
    EXPECT_EQ(installed.keys(), QStringList({kSha}));
    // Nothing was deleted.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 6);

    EXPECT_EQ(SpeechDownloadStore::directory(root, kSha), root + "/" + kSha);
    // The last value has the full 64 characters but ends in a slash, so checking the length alone
    // would let a path separator through.
    for (const QString &bad : {QString(), QStringLiteral("../x"), QString(63, u'a'), QString(64, u'g'),
                               QString(64, u'A'), QString(63, u'a') + u'/'}) {
        try {
            SpeechDownloadStore::directory(root, bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const FormatError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("模型标识无效"));
        }
    }
}

TEST(SpeechDownloadStore, SafeErrorsTellThePersonWhatToDo)
{
    // Taking the error by value with its own type keeps that type inside the exception pointer;
    // safeError() chooses the text by it.
    const auto text = [](auto error) { return SpeechDownloadStore::safeError(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(HttpClientException(HttpClientErrorType::cancel, "paused")),
              QStringLiteral("下载已暂停，可在同一任务内继续"));
    EXPECT_EQ(text(HttpClientException(HttpClientErrorType::receiveTimeout, "slow")),
              QStringLiteral("下载连接失败，请检查网络后继续当前任务"));
    EXPECT_EQ(text(HttpClientException(HttpClientErrorType::badResponse, "404")),
              QStringLiteral("下载连接失败，请检查网络后继续当前任务"));
    // The path and the system's reason are left out of the shown text, while the messages of
    // FormatError and StateError below pass through unchanged.
    EXPECT_EQ(text(FileSystemError("无法写入", "/x/y", "No space left on device")),
              QStringLiteral("文件读写失败，请检查可用空间和目录权限"));
    EXPECT_EQ(text(FormatError("资源清单不完整")), QStringLiteral("资源清单不完整"));
    EXPECT_EQ(text(StateError("当前资源不可下载")), QStringLiteral("当前资源不可下载"));
}

} // namespace
