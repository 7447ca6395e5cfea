#pragma once

// The editor configuration's neighbours for tests that only need the configuration to
// exist: nobody logged in, nothing to play, sync or keep awake.

#include "pages/book/appearance/editor_config_logic.h"

namespace testenv {

class QuietEditorConfigNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return false; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return std::nullopt; }
    qint64 sessionGeneration() const override { return 0; }
    void setKeepAwake(bool) override {}
};

} // namespace testenv
