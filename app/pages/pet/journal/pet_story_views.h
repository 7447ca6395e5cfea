#pragma once

// The journal's story pieces: the prompt of a pending story (opens the story dialog)
// and the list of story chapters with its filters and batches of six. The chapter list
// keeps its filter and count in a state its owner holds across rebuilds.

#include "entity/pet/pet_catalogue_records.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class PetGameButton;
class PetPressable;
class PetSceneLogic;
class QVBoxLayout;

class PetStoryPrompt : public QWidget {
public:
    static constexpr int kMinHeight = 48;
    PetStoryPrompt(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onClosed, QWidget *parent = nullptr);
    // None when no story is pending.
    PetPressable *pressable() const { return m_pressable; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PetPressable *m_pressable = nullptr;
};

struct PetStoryChaptersState {
    QString filter = QStringLiteral("current");
    int shown = 6;
};

class PetStoryChapters : public QWidget {
public:
    static constexpr int kBatch = 6;
    PetStoryChapters(QList<PetStoryChapterEntity> chapters, std::function<void(const PetStoryChapterEntity &)> onOpen,
                     std::shared_ptr<PetStoryChaptersState> state, QWidget *parent = nullptr);

    const PetStoryChaptersState &state() const { return *m_state; }
    void selectFilter(const QString &filter);
    // The chapter blocks built now, in order, and their controls.
    const QList<PetPressable *> &blocks() const { return m_blocks; }
    QStringList shownCodes() const { return m_codes; }
    PetGameButton *moreButton() const { return m_more; }

private:
    void build();
    void showMore();

    QList<PetStoryChapterEntity> m_chapters;
    std::function<void(const PetStoryChapterEntity &)> m_onOpen;
    std::shared_ptr<PetStoryChaptersState> m_state;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    QList<PetPressable *> m_blocks;
    QStringList m_codes;
    PetGameButton *m_more = nullptr;
};
