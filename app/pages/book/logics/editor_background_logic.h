#pragma once

// The author's actions on the editor background that need the user: adding an own
// picture (file choice, recompression, free crop, saving under "vrek_images"). The
// settings panel calls it; the members it changes live in EditorConfigLogic.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class EditorConfigLogic;

class EditorBackgroundLogic : public std::enable_shared_from_this<EditorBackgroundLogic> {
public:
    explicit EditorBackgroundLogic(std::shared_ptr<EditorConfigLogic> config);

    static QString diyLimitText() { return QStringLiteral("本地背景图片达到上限"); }
    static QString saveFailedText() { return QStringLiteral("图片保存失败"); }

    // Opens the file dialog and, after recompression, the crop dialog; completes once
    // the crop dialog shows (or the action ended). The limit is checked before the file
    // dialog opens and again before the cropped picture is saved, so a picture that
    // cannot be added never leaves a file behind.
    QCoro::Task<> selectDiyBgImage();
    // The crop dialog's result: saves, samples, adds and selects the picture.
    QCoro::Task<> addCroppedDiyBgImage(QByteArray cropped);

private:
    std::shared_ptr<EditorConfigLogic> m_config;
};
