#pragma once

#include <QWidget>

namespace zelmo {

// Plain text wrapped to at most `maxLines` lines; the last shown line ends in an ellipsis when
// the text goes on.
class LineClampLabel : public QWidget {
    Q_OBJECT
public:
    LineClampLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setTextColor(const QColor& color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown at a width (the last one already elided).
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};

}  // namespace zelmo
