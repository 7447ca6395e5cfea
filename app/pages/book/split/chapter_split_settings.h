#pragma once

// The split settings panel: the draft of mode, target words, start number and whether
// headings move into the titles, applied by regenerating the split (after asking when
// the author's own points and titles would be lost).

#include "pages/book/editor/editor_change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ChapterSplitAction;
class ChapterSplitLogic;
class CenteredSingleLineTextField;
class CustomSwitch;
class QLabel;

class ChapterSplitSettings : public QWidget {
public:
    explicit ChapterSplitSettings(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent = nullptr);
    ~ChapterSplitSettings() override;

    const std::optional<QString> &error() const { return m_error; }
    bool isConfirming() const { return m_confirming; }
    QString confirmTag() const;
    // The parts tests drive.
    ChapterSplitAction *modeButton(int mode) const;
    ChapterSplitAction *applyButton() const { return m_apply; }
    ChapterSplitAction *discardButton() const { return m_discard; }
    CenteredSingleLineTextField *targetField() const { return m_target; }
    CenteredSingleLineTextField *startField() const { return m_start; }
    CustomSwitch *headingSwitch() const { return m_switch; }
    QLabel *hintLabel() const { return m_hint; }
    QLabel *errorLabel() const { return m_errorLabel; }

    void generate();

private:
    bool enabled() const;
    void changeDraft(const std::function<void()> &change);
    void apply();
    void refresh();

    std::shared_ptr<ChapterSplitLogic> m_logic;
    EditorChangeNotifier::Subscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_confirming = false;
    bool m_applying = false;
    std::optional<QString> m_error;
    ChapterSplitAction *m_modes[3] = {};
    QWidget *m_targetBox = nullptr;
    CenteredSingleLineTextField *m_target = nullptr;
    CenteredSingleLineTextField *m_start = nullptr;
    QWidget *m_switchBox = nullptr;
    CustomSwitch *m_switch = nullptr;
    ChapterSplitAction *m_apply = nullptr;
    ChapterSplitAction *m_discard = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_errorLabel = nullptr;
};
