#pragma once

// The check row of the platform word list with its help button, inside the
// sensitive-word dialog.

#include <QWidget>

#include <functional>

class EditorNovelPlatformSensitiveOption : public QWidget {
public:
    static constexpr const char *kHelpTag = "editor-novel-platform-sensitive-help";

    // `toggle` receives the new value; the dialog stores it and calls back.
    EditorNovelPlatformSensitiveOption(std::function<void(bool)> toggle, QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void click();
    static void showHelp();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect helpRect() const;

    std::function<void(bool)> m_toggle;
    bool m_checked = false;
};

// A check row: a box and a label; a click asks for the opposite of what it shows.
class SensitiveCheckRow : public QWidget {
public:
    SensitiveCheckRow(const QString &label, std::function<void(bool)> toggle, QWidget *parent = nullptr);
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void click();
    // Paints a box and label as every row of the column does.
    static void paintRow(QPainter &p, const QRect &rect, const QString &label, bool checked);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    std::function<void(bool)> m_toggle;
    bool m_checked = false;
};
