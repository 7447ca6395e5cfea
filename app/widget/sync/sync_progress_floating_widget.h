#pragma once

// The floating sync card over the application. This build shows only a local-data
// progress (its title and detail) and stays hidden otherwise: following the sync
// engine's progress events arrives with the card's own work.

#include "data/local/local_data_progress.h"

#include <QWidget>

class QLabel;

class SyncProgressFloatingWidget : public QWidget {
public:
    static constexpr int kHeight = 68;
    static constexpr int kRadius = 10;

    explicit SyncProgressFloatingWidget(LocalDataProgress::Ptr progress = nullptr, QWidget *parent = nullptr);

    LocalDataProgress::Ptr progress() const { return m_progress; }
    void setProgress(LocalDataProgress::Ptr progress);
    // Whether the card has anything to show (the host hides it otherwise).
    bool hasContent() const { return m_progress != nullptr; }

    QString titleText() const;
    QString detailText() const;
    // The ring beside the texts: completed / total when the total is known (not 0),
    // else a turning arc without an end.
    bool isRingDeterminate() const { return m_progress && m_progress->total != 0; }
    static constexpr int kRingSize = 22;

    QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTexts();
    void applyColours();

    LocalDataProgress::Ptr m_progress;
    QLabel *m_title;
    QLabel *m_detail;
};
