#pragma once

// One screenshot attached to a report: `pickImage` asks for a picture, shrinks it to a
// JPEG of at most 1600 × 1600 (quality 82, in the image worker) and keeps it in the
// temporary folder "report_evidence"; `upload` stores it in the object storage with a
// token of the service and registers it, giving the two values the report request
// carries. Both report their failures as toasts and give nothing; neither throws.
//
// When the picture cannot be recompressed its own bytes are kept under its own
// extension, and the token and the confirmation name that type (png, webp), so the
// storage's record matches what was stored.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

struct ReportEvidenceUploadResult {
    // The resource id this upload registered (32 hexadecimal characters).
    QString evidenceResourceId;
    // The storage key the picture was stored under.
    QString evidenceImageKey;
};

class ReportEvidenceUploadUtil {
public:
    using ToastFn = std::function<void(const QString &)>;

    static constexpr const char *kFolder = "report_evidence";
    static constexpr int kMaxSide = 1600;
    static constexpr int kQuality = 82;
    // A picked picture larger than this is refused before it is read ("图片过大，请压缩后重新选择").
    static constexpr qint64 kMaxReadBytes = qint64(50) << 20;

    // The prepared file's absolute path, or nothing (cancelled, or a failure shown).
    // `toast` replaces HUDUtil's toast when given.
    static QCoro::Task<std::optional<QString>> pickImage(ToastFn toast = {});
    // `resourceType`: "circle_report_evidence" or "room_report_evidence".
    static QCoro::Task<std::optional<ReportEvidenceUploadResult>> upload(QString file, QString resourceType,
                                                                         ToastFn toast = {});

    // The upload extension of an evidence file: its suffix in lower case, "jpeg" read
    // as "jpg", "jpg" when empty or unknown.
    static QString uploadExtension(const QString &file);
};
