#pragma once

// The bar across the top of a learning dialog: an icon in the accent blue, the title,
// the dialog's own actions and "关闭", which dismisses the dialog opened under the tag
// (once: a second press while it fades out closes nothing else).

#include <QList>
#include <QString>
#include <QWidget>

class LearningIconButton;
class QLabel;

class LearningDialogTopBar : public QWidget {
public:
    static constexpr int kHeight = 54;

    struct Params {
        QString title;
        QString tag;
        QString icon; // asset path
        QList<QWidget *> actions{};
    };

    explicit LearningDialogTopBar(Params params, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    LearningIconButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title = nullptr;
    LearningIconButton *m_close = nullptr;
};
