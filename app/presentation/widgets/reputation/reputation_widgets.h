#pragma once

#include "presentation/widgets/reputation/reputation_rules.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QStackedLayout;

class QPainter;

namespace zelmo {

// A 240° gauge of a reputation score with coloured zones, ticks and a needle, the score and its
// grade in the middle. The gauge clamps to 0..200; the text shows the raw score.
class ReputationMeter : public QWidget {
    Q_OBJECT
public:
    ReputationMeter(qint64 score, int size, QWidget* parent = nullptr);

    void setScore(qint64 score);
    qint64 score() const { return m_score; }
    QString gradeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintScore(QPainter& p);  // the number and its grade under the hub

    qint64 m_score;
    int m_size;
};

// Bars of a score series on the 0..200 scale around the neutral mid line, with the months under
// them; "No data" without points.
class ReputationChart : public QWidget {
    Q_OBJECT
public:
    ReputationChart(QList<ReputationDataPoint> points, int height, QWidget* parent = nullptr);

    void setPoints(QList<ReputationDataPoint> points);
    const QList<ReputationDataPoint>& points() const { return m_points; }
    QStringList monthLabelTexts() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildLabels();

    QList<ReputationDataPoint> m_points;
    int m_height;
    QWidget* m_canvas = nullptr;
    QLabel* m_noData = nullptr;
    QWidget* m_labels = nullptr;
    QHBoxLayout* m_labelRow = nullptr;
};

}  // namespace zelmo
