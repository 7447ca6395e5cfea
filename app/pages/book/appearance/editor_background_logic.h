#pragma once

// The author's actions on the editor background that need the user or the service:
// adding an own picture (file choice, recompression, free crop, saving under
// "vrek_images"), and the account's cloud backgrounds (loading the list, selecting,
// deleting, uploading through the object storage). The settings panel calls it; the
// members it changes live in EditorConfigLogic.
//
// Every cloud action captures the account session when it starts and ends without
// touching local state when the session changes while it waits; each re-finds its item
// by id after the reply instead of trusting the index it started with.

#include <QByteArray>
#include <QList>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorConfigLogic;
struct FileTypeGroup;

class EditorBackgroundLogic : public std::enable_shared_from_this<EditorBackgroundLogic> {
public:
    explicit EditorBackgroundLogic(std::shared_ptr<EditorConfigLogic> config);

    static QString diyLimitText() { return QStringLiteral("本地背景图片达到上限"); }
    static QString saveFailedText() { return QStringLiteral("图片保存失败"); }
    static QString cloudLimitText() { return QStringLiteral("云端背景图片达到上限"); }
    static QString uploadingText() { return QStringLiteral("上传中"); }
    static QString tokenErrorText() { return QStringLiteral("上传凭证错误"); }
    static QString uploadFailedText() { return QStringLiteral("图片上传失败"); }
    static QString idConflictText() { return QStringLiteral("背景标识连续冲突，请稍后重试"); }
    static QString cloudSavedText() { return QStringLiteral("云端背景已保存"); }
    // A confirmation refused for its id is sent again with a fresh id this many times.
    static constexpr int kMaxConfirmIdRetries = 3;

    // Whether the screen that started an action is still shown; the settings panel
    // passes a check of its own widget. Empty: always shown.
    using StillShown = std::function<bool()>;

    // Opens the file dialog and, after recompression, the crop dialog; completes once
    // the crop dialog shows (or the action ended). The limit is checked before the file
    // dialog opens and again before the cropped picture is saved, so a picture that
    // cannot be added never leaves a file behind.
    QCoro::Task<> selectDiyBgImage();
    // The crop dialog's result: saves, samples, adds and selects the picture.
    QCoro::Task<> addCroppedDiyBgImage(QByteArray cropped);

    // Loads the signed-in account's cloud list (at most one load at a time; an unforced
    // load of a list already loaded for this account does nothing). Unless `silent`, a
    // refused load shows the service's message.
    QCoro::Task<> loadCloudBgList(bool force = false, bool silent = true);
    // Asks the service to make the cloud background at `index` current, then selects it.
    QCoro::Task<> selectCloudBgImage(StillShown shown, int index);
    // Deletes the cloud background at `index` on the service, then here.
    QCoro::Task<> removeCloudBgImage(int index);
    // Adding a cloud background: file choice, recompression and the crop dialog, whose
    // result goes to uploadCloudBgImage. At the account's limit the author is told and
    // no file dialog opens.
    QCoro::Task<> selectNewCloudBgImage(StillShown shown);
    // Uploads a cropped picture for the session of `generation`: a temporary file under
    // "vrek_images", the upload token, the object storage, the confirmation (a refused
    // id is replaced up to three times), the sampled colour and a forced list reload.
    // The loading indicator is closed and the temporary file deleted on every way out.
    QCoro::Task<> uploadCloudBgImage(QByteArray bytes, qint64 generation, StillShown shown);

private:
    struct CloudUpload;
    // The bytes of a chosen picture ready for the crop dialog (recompressed when that
    // worked), or none when the file is too large or decodes nowhere.
    static QCoro::Task<std::optional<QByteArray>> readPictureForCrop(QString path);
    // The file types the picture dialogs offer.
    static QList<FileTypeGroup> pictureFileGroups();
    static void openCropDialog(QByteArray bytes, std::function<void(const QByteArray &)> onResult);
    QCoro::Task<> runCloudUpload(std::shared_ptr<CloudUpload> upload);
    // Signed in with a ready session of `generation`.
    bool sessionHolds(qint64 generation) const;

    std::shared_ptr<EditorConfigLogic> m_config;
};
