#pragma once

// The invitation poster: 1080 × 1728 pixels, drawn off screen into an image and written
// as PNG into "invite_share/" of the application's owner-only temporary directory. A
// title block with the user's nickname, a card with the code (fitted to its box) and a
// QR code of the invitation link, and three numbered steps.

#include "entity/invite/invite_entities.h"
#include "pages/main/utils/app_links.h"

#include <QImage>
#include <QString>

#include <stdexcept>

class InvitePosterGenerator {
public:
    static constexpr int kWidth = 1080;
    static constexpr int kHeight = 1728;
    static constexpr const char *kFolder = "invite_share/";
    // The settings key of the download page the QR code leads to when the home record
    // has no link.
    static constexpr const char *kDownloadPageKey = AppLinks::kDownloadPageUrlKey;

    struct Input {
        InviteHomeEntity home;
        QString nickname;      // trimmed by the generator; "Sorvantine用户" when empty
        bool memberStyle = false;
        QString downloadPage;  // used when the link is blank
    };

    // The input for the current account and the settings.
    static Input inputFor(const InviteHomeEntity &home);
    // "invite-<code of A-Z a-z 0-9 _ ->-<ms>", "invite-invite-<ms>" without a code.
    static QString fileName(const InviteHomeEntity &home, qint64 nowMs);
    // The text the QR code carries: the trimmed link, else the download page.
    static QString qrText(const Input &input);

    // Throws (the code layout's argument errors, an encoding failure).
    static QImage render(const Input &input);
    // Renders, encodes and writes; the file's absolute path. Throws on any failure.
    static QString generate(const Input &input, qint64 nowMs);
};
