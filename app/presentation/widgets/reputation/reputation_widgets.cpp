/*
 * Paints a reputation score as a round gauge and a score series as a bar chart, taking geometry,
 * colours and texts from the Reputation functions. The meter keeps just the score and its size:
 * each paint works out the geometry afresh and draws dial, needle and text in that order. The
 * chart owns the points, while a child canvas reads them through a pointer whenever it paints. New
 * points or a new language therefore lead to rebuilt month labels, and new points also to a canvas
 * update. Without points the canvas and labels give way to a "no data" label.
 */
#include "presentation/widgets/reputation/reputation_widgets.h"

#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelmo {

namespace {

constexpr int kMonthLabelPixels = 10;

// Qt measures arcs counter-clockwise; the gauge's angles run clockwise on screen.
void drawArc(QPainter& p, const QRectF& box, qreal startDegrees, qreal sweepDegrees)
{
    // QPainter counts in sixteenths of a degree, and the minus signs turn clockwise into its
    // counter-clockwise. The full scale, 210 and 240 degrees, becomes -3360 and -3840.
    p.drawArc(box, qRound(-startDegrees * 16), qRound(-sweepDegrees * 16));
}

QPen roundPen(const QColor& color, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPen pen(color, width);
    pen.setCapStyle(cap);
    return pen;
}

// The track, the coloured zones, the score's arc and the tick marks.
void paintDial(QPainter& p, const Reputation::GaugeGeometry& g, qint64 clamped)
{
    // The box is the circle's bounding square, so the pen's stroke runs along the radius, half
    // inside it and half outside.
    const QRectF circle(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(AppColors::greyLighter, g.stroke));  // track
    drawArc(p, circle, 210, 240);
    // The zones are fractions of the 240° scale. On 0..200 the limits 0.3 and 0.7 are the scores
    // 60 and 140, the same limits at which activeColor changes.
    const struct {
        qreal from, to;
        QColor color;
    } zones[] = {{0, 0.3, AppColors::red200}, {0.3, 0.7, AppColors::greyLight}, {0.7, 1.0, AppColors::green200}};
    for (const auto& z : zones) {
        // Flat caps keep a zone from running into its neighbour, and the width less 2 leaves one
        // pixel of track on either side.
        p.setPen(roundPen(z.color, g.stroke - 2, Qt::FlatCap));
        // The middle zone starts at 210 + 0.3 * 240 = 282 degrees and sweeps 0.4 * 240 = 96.
        drawArc(p, circle, 210 + z.from * 240, (z.to - z.from) * 240);
    }
    // The value arc comes after the zones, at the track's full width, so it covers them up to the
    // score. The ticks follow last to stay visible on top of it.
    p.setPen(roundPen(Reputation::activeColor(clamped), g.stroke));
    if (g.valueSweep > 0)
        drawArc(p, circle, 210, g.valueSweep);
    else  // a score of 0 still shows its round end
        p.drawPoint(g.ticks.front().pointAt(0.5));
    QColor tick = Qt::white;
    tick.setAlphaF(0.8f);
    p.setPen(QPen(tick, 1.5));
    for (const QLineF& line : g.ticks)
        p.drawLine(line);
}

// The needle over a soft shadow, its hub at the inner end.
void paintNeedle(QPainter& p, const Reputation::GaugeGeometry& g)
{
    // The shadow: a few widening, fading strokes.
    for (int i = 3; i >= 1; --i) {
        // The widths are 9, 7 and 5 pixels. The strokes overlap, so the middle gets all three
        // layers and the edge just one, which gives the soft falloff without a blur effect.
        QColor shade = Qt::black;
        shade.setAlphaF(0.05f);
        p.setPen(roundPen(shade, 3 + 2 * i));
        p.drawLine(g.needle.translated(0, 1));
    }
    p.setPen(roundPen(AppColors::blueGrey800, 3));
    p.drawLine(g.needle);
    // The hub comes after the needle so that it covers the needle's inner end.
    p.setPen(QPen(AppColors::greyMedium, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(g.needle.p1(), g.hubRadius / 2, g.hubRadius / 2);
}

// The painted bars; the chart around it holds the labels.
class ChartCanvas : public QWidget {
public:
    // The points stay owned by the chart. The pointer remains valid because setPoints assigns into
    // the same list object, but the canvas isn't told of a change: the chart has to call update().
    ChartCanvas(const QList<ReputationDataPoint>* points, int height, QWidget* parent)
        : QWidget(parent), m_points(points)
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_points->isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Reputation::ChartLayout layout = Reputation::chartLayout(*m_points, width(), height());
        p.setPen(QPen(AppColors::greyLight, 1));
        p.drawLine(QPointF(0, layout.midY), QPointF(width(), layout.midY));
        p.setPen(Qt::NoPen);
        for (const Reputation::ChartBar& bar : layout.bars) {
            // Stopping here, not just skipping the bar, relies on the layout listing its bars from
            // left to right.
            if (bar.rect.left() > width())
                break;  // the rest lies past the right edge
            p.setBrush(bar.color);
            p.drawRoundedRect(bar.rect, 1, 1);
        }
    }

private:
    const QList<ReputationDataPoint>* m_points;
};

}  // namespace

ReputationMeter::ReputationMeter(qint64 score, int size, QWidget* parent)
    : QWidget(parent), m_score(score), m_size(size)
{
    setObjectName(QStringLiteral("reputationMeter"));
    setFixedSize(size, size);
}

QSize ReputationMeter::sizeHint() const
{
    return {m_size, m_size};
}

void ReputationMeter::setScore(qint64 score)
{
    if (score == m_score)
        return;
    // The gauge and both texts are derived from m_score while painting, so a repaint is all that a
    // new score needs.
    m_score = score;
    update();
}

QString ReputationMeter::gradeText() const
{
    // The grade is that of the raw score, looked up in the current language at each call, so a
    // repaint after a language change shows the new words.
    return Reputation::gradeText(Reputation::grade(m_score), AppLocalizations::current());
}

void ReputationMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Just the gauge uses the limited score. A score of 230 puts the arc and needle at 200, while
    // the text still says 230.
    const qint64 clamped = Reputation::limited(m_score);
    const Reputation::GaugeGeometry g = Reputation::gauge(width(), height(), clamped);
    paintDial(p, g, clamped);
    paintNeedle(p, g);
    paintScore(p);
}

void ReputationMeter::paintScore(QPainter& p)
{
    const qreal w = width();
    const qreal h = height();
    // The raw score and its grade, centred under a gap of 0.12 × size.
    QFont scoreFont = font();
    // The font sizes scale with the width: 200 pixels give a score of 44 and a grade of 17. The
    // lower bound of 1 is needed for tiny widgets, since Qt rejects a pixel size of 0.
    scoreFont.setPixelSize(qMax(1, qRound(0.22 * w)));
    scoreFont.setWeight(QFont::Bold);
    QFont gradeFont = font();
    gradeFont.setPixelSize(qMax(1, qRound(0.085 * w)));
    // A long grade ("Überdurchschnittlich") is set smaller to stay inside the dial's ring.
    const Reputation::GaugeGeometry ring = Reputation::gauge(w, h, 0);
    // The widest text that fits is the diameter inside the ring.
    const qreal room = 2 * (ring.radius - ring.stroke);
    const qreal wide = QFontMetricsF(gradeFont).horizontalAdvance(gradeText());
    if (wide > room)
        gradeFont.setPixelSize(qMax(1, int(gradeFont.pixelSize() * room / wide)));
    // The metrics are taken after the grade font may have shrunk, so that the heights below match
    // what is drawn.
    const QFontMetricsF scoreMetrics(scoreFont);
    const QFontMetricsF gradeMetrics(gradeFont);
    const qreal total = 0.12 * w + scoreMetrics.height() + gradeMetrics.height();
    // The gap counts as part of the centred block, so the two lines sit half a gap below the true
    // middle: 12 pixels for a size of 200.
    qreal y = (h - total) / 2 + 0.12 * w;
    p.setFont(scoreFont);
    QColor scoreColor = Reputation::scoreColor(m_score);
    // The neutral dark grey disappears on a dark surface: there it is a light grey.
    const bool darkSurface = palette().color(QPalette::Window).lightness() < 128;
    if (darkSurface && scoreColor == AppColors::greyDarker)
        scoreColor = AppColors::greyMedium;
    p.setPen(scoreColor);
    p.drawText(QRectF(0, y, w, scoreMetrics.height()), Qt::AlignCenter, QString::number(m_score));
    y += scoreMetrics.height();
    p.setFont(gradeFont);
    p.setPen(AppColors::greyDark);
    p.drawText(QRectF(0, y, w, gradeMetrics.height()), Qt::AlignCenter, gradeText());
}

// ---------------------------------------------------------------------------------------------

ReputationChart::ReputationChart(QList<ReputationDataPoint> points, int height, QWidget* parent)
    : QWidget(parent), m_points(std::move(points)), m_height(height)
{
    setObjectName(QStringLiteral("reputationChart"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The canvas gets the address of the member, not of the parameter, which has been moved from
    // by now.
    m_canvas = new ChartCanvas(&m_points, height, this);
    column->addWidget(m_canvas);
    m_noData = new QLabel(this);
    m_noData->setAlignment(Qt::AlignCenter);
    m_noData->setFixedHeight(height);
    Theme::setColorRole(m_noData, Theme::ColorRole::grey);
    column->addWidget(m_noData);
    m_labels = new QWidget(this);
    // Time runs left to right under the bars in every language, as the bars do.
    m_labels->setLayoutDirection(Qt::LeftToRight);
    m_labelRow = new QHBoxLayout(m_labels);
    m_labelRow->setContentsMargins(0, Spacing::xs, 0, 0);
    m_labelRow->setSpacing(0);
    column->addWidget(m_labels);
    // This has to come last, as it uses the canvas, both labels' widgets and the row created
    // above.
    rebuildLabels();
}

void ReputationChart::setPoints(QList<ReputationDataPoint> points)
{
    m_points = std::move(points);
    // The labels are read from m_points, so the new list must be in place first. This call also
    // switches between the bars and the "no data" text.
    rebuildLabels();
    m_canvas->update();
}

QStringList ReputationChart::monthLabelTexts() const
{
    return Reputation::monthLabels(m_points, AppLocalizations::current());
}

void ReputationChart::rebuildLabels()
{
    const bool empty = m_points.isEmpty();
    m_canvas->setVisible(!empty);
    m_labels->setVisible(!empty);
    m_noData->setVisible(empty);
    m_noData->setText(AppLocalizations::current().noData());
    // takeAt hands the item over to the caller, so both the item and its label are deleted here. A
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_labelRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The free space spread between the labels: the first at the start, the last at the end.
    const QStringList texts = monthLabelTexts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            m_labelRow->addStretch(1);
        auto* label = new QLabel(texts[i], m_labels);
        Theme::setColorRole(label, Theme::ColorRole::grey);
        QFont axis = label->font();
        axis.setPixelSize(kMonthLabelPixels);
        label->setFont(axis);
        m_labelRow->addWidget(label);
    }
    // Three labels have two stretches between them. A single one has none, so this stretch holds
    // it at the start.
    if (texts.size() == 1)
        m_labelRow->addStretch(1);
}

void ReputationChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The month names and the "no data" text were fixed when the labels were built, so a new
    // language needs a rebuild.
    if (event->type() == QEvent::LanguageChange)
        rebuildLabels();
}

}  // namespace zelmo
