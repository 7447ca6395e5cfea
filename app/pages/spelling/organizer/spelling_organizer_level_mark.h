#pragma once

// The organizer level drawn small: `SpellingOrganizerLevelMark`, a square holding the
// level number (shrunk to fit, never grown by the text size; one accessible node
// "主理等级 N 级"), and `SpellingOrganizerBadge`, the owner's badge on a room card (the
// mark beside the level name, on the level's band).

#include <QString>
#include <QWidget>

class SpellingOrganizerLevelMark : public QWidget {
public:
    static constexpr int kSide = 16;

    explicit SpellingOrganizerLevelMark(qint64 level, int side = kSide, QWidget *parent = nullptr);

    qint64 level() const { return m_level; }
    // The pixel size the number is drawn at in a square of `side`.
    static int numberPixelSize(qint64 level, int side);
    static QString accessibleText(qint64 level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qint64 m_level;
    int m_side;
};

class SpellingOrganizerBadge : public QWidget {
public:
    static constexpr int kHeight = 20;
    static constexpr int kMaxWidth = 120;

    SpellingOrganizerBadge(qint64 level, const QString &levelName, QWidget *parent = nullptr);

    qint64 level() const { return m_level; }
    QString levelName() const { return m_name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qint64 m_level;
    QString m_name;
    SpellingOrganizerLevelMark *m_mark = nullptr;
};
