#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmo {

class PointTagChips;

// The tags part of the point forms: title, limit, chips and, below 5 tags, the field and its
// add button (Enter adds too).
class PointTagsEditor : public QWidget {
    Q_OBJECT
public:
    explicit PointTagsEditor(QStringList tags, QWidget* parent = nullptr);
    const QStringList& tags() const { return m_tags; }
    QLineEdit* field() const { return m_field; }
    PointTagChips* chips() const { return m_chips; }
    // Adds what the field holds (the tag rule) and clears the field when it was added.
    void addTyped();

Q_SIGNALS:
    void tagsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    QStringList m_tags;
    QLabel* m_header;
    QLabel* m_limit;
    PointTagChips* m_chips;
    QWidget* m_row;
    QLineEdit* m_field;
    QPushButton* m_add;
};

// The point's tags as chips that wrap; each chip's × removes its tag.
class PointTagChips : public QWidget {
    Q_OBJECT
public:
    explicit PointTagChips(QWidget* parent = nullptr);
    void setTags(QStringList tags);
    QRect removeRect(int index) const;  // the × of a chip
    // The text a chip shows: the whole tag when it fits the chip, cut with "…" only when the
    // chip is as wide as the row.
    QString shownText(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QRect> chipRects(int width) const;
    QStringList m_tags;
};

}  // namespace zelmo
