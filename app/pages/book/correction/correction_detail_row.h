#pragma once

// One label and value line of the correction panel's summary and of the quote: the
// label muted on the left, the value right-aligned in tabular figures; when both do not
// fit on one line the value moves to a second line under the label.

#include <QString>
#include <QWidget>

#include <optional>

class CorrectionDetailRow : public QWidget {
public:
    static constexpr int kGap = 12;
    static constexpr double kLineHeight = 1.5;

    CorrectionDetailRow(const QString &label, const QString &value, int fontSize, bool muted = false,
                        const std::optional<QString> &accessibleLabel = std::nullopt, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }
    bool isMuted() const { return m_muted; }
    // Whether label and value share one line at `width`.
    bool fitsOneLine(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QFont valueFont() const;
    int lineHeight() const;

    QString m_label;
    QString m_value;
    int m_fontSize;
    bool m_muted;
};
