/*
 * Shows a user's reputation: a meter with the score, a chart over time and the list of changes.
 * Two independent sources feed it. The profile bloc's state drives the score through showScore,
 * while loadData fetches the events, records the outcome in m_events, m_errorText and m_loading,
 * and calls showEvents to choose between spinner, error and content. A language change runs both
 * display methods again from the stored state, without a new fetch.
 */
#include "presentation/pages/profile/reputation_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/reputation/reputation_widgets.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zelmo {

namespace {

// Layout and painting of the event rows both use these, so the text column stays clear of the lead
// disc.
constexpr int kLeadSize = 36;
constexpr int kPad = 16;

constexpr TextFormat kHeadingFormat{TypeRole::bodyLarge, QFont::DemiBold};
constexpr TextFormat kTitleFormat{TypeRole::compact};
constexpr TextFormat kPointsFormat{TypeRole::compact, QFont::Bold};
constexpr TextFormat kSubtitleFormat{TypeRole::caption};

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kHeadingFormat.font(label->font()));
    label->setWordWrap(true);
    alignWithInterface(label);  // a heading still in English stays at an Arabic page's start
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ReputationEventList::ReputationEventList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reputationEvents"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The row layout is rebuilt before the repaint is requested, since paintEvent pairs m_rows with
// m_events by index.
void ReputationEventList::setEvents(QList<ReputationEvent> events)
{
    m_events = std::move(events);
    m_rows = layoutFor(width());
    updateGeometry();
    update();
}

// Works out each row's top, height and title box for a given width, without touching the widget,
// so heightForWidth can try other widths. Boxes are in left-to-right coordinates; paintEvent
// mirrors them.
std::vector<ReputationEventList::Row> ReputationEventList::layoutFor(int width) const
{
    const QFont titleFont = kTitleFormat.font(font());
    const QFont pointsFont = kPointsFormat.font(font());
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics pointsMetrics(pointsFont);
    const QFontMetrics subMetrics(kSubtitleFormat.font(font()));
    std::vector<Row> rows;
    int top = 0;
    for (const ReputationEvent& e : m_events) {
        const int trailing = pointsMetrics.horizontalAdvance(Reputation::eventPointsText(e.points));
        const int textLeft = kPad + kLeadSize + kPad;
        // The two extra pads are the gap before the points and the margin after them. At width 360
        // with points 24 wide, the title gets 360 - 68 - 24 - 32 = 236.
        const int textWidth = qMax(40, width - textLeft - trailing - 2 * kPad);
        const QRect title =
            titleMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, Reputation::eventTitle(e));
        const int textHeight = title.height() + subMetrics.height();
        // A title 36 high over a caption of 14 gives 50 of text and a row of 66, with the title 8
        // below the top. A title of 18 gives 32, so the minimum of 56 applies and the title starts
        // at 12.
        const int height = qMax(56, textHeight + 16);
        Row row;
        row.top = top;
        row.height = height;
        row.title = QRectF(textLeft, top + (height - textHeight) / 2.0, textWidth, title.height());
        rows.push_back(row);
        top += height;
    }
    return rows;
}

int ReputationEventList::heightForWidth(int width) const
{
    const std::vector<Row> rows = layoutFor(width);
    // Tops are cumulative, so the last row's bottom edge is the whole height; no events means no
    // height.
    return rows.empty() ? 0 : rows.back().top + rows.back().height;
}

QSize ReputationEventList::sizeHint() const
{
    return {360, heightForWidth(qMax(width(), 360))};
}

QRect ReputationEventList::rowRect(int index) const
{
    if (index < 0 || size_t(index) >= m_rows.size())
        return {};
    return QRect(0, m_rows[size_t(index)].top, width(), m_rows[size_t(index)].height);
}

void ReputationEventList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Titles wrap differently at another width, so the stored boxes must be computed again.
    m_rows = layoutFor(width());
}

void ReputationEventList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect all = rect();
    // Mirrors a left-to-right box within the widget: at width 360 the lead box from 16 to 52
    // becomes 308 to 344.
    auto visual = [&](const QRectF& r) {
        return rtl ? QRectF(all.width() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    const QFont titleFont = kTitleFormat.font(font());
    const QFont subFont = kSubtitleFormat.font(font());
    const QFont pointsFont = kPointsFormat.font(font());
    const QColor text = palette().color(QPalette::WindowText);
    for (size_t i = 0; i < m_rows.size() && i < size_t(m_events.size()); ++i) {
        const Row& row = m_rows[i];
        // Rows wholly above or below the damaged area are skipped; stored tops make this possible
        // without summing heights.
        if (row.top > event->rect().bottom() || row.top + row.height < event->rect().top())
            continue;
        const ReputationEvent& e = m_events[qsizetype(i)];
        const bool gain = Reputation::isGain(e.points);
        const QColor color = gain ? AppColors::green600 : AppColors::red600;
        // The disc takes the arrow's own colour at 12 percent, so gain and loss differ in both
        // shape and tint.
        QColor tint = color;
        tint.setAlphaF(0.12f);
        const QRectF lead = visual(QRectF(kPad, row.top + (row.height - kLeadSize) / 2.0, kLeadSize, kLeadSize));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(lead);
        const QPixmap arrow = MaterialIcons::pixmap(gain ? MaterialIcons::arrowUpward : MaterialIcons::arrowDownward,
                                                    18, color, false, devicePixelRatioF());
        // Half of the 18-pixel icon size, which centres the arrow in the disc.
        p.drawPixmap(QPointF(lead.center().x() - 9, lead.center().y() - 9), arrow);

        p.setFont(titleFont);
        p.setPen(text);
        const QRectF title = visual(row.title);
        // The sentence reads in its own language's direction (the chat's name in it is isolated).
        drawContentText(p, title, Qt::TextWordWrap | Qt::AlignLeft, Reputation::eventTitle(e), layoutDirection());
        p.setFont(subFont);
        p.setPen(AppColors::grey);
        const QRectF sub =
            visual(QRectF(row.title.left(), row.title.bottom(), row.title.width(), QFontMetricsF(subFont).height()));
        p.drawText(sub, interfaceAlignment(Qt::AlignLeft | Qt::AlignVCenter, layoutDirection()),
                   Reputation::eventTimeText(e.createdAt));

        p.setFont(pointsFont);
        p.setPen(color);
        const QString points = Reputation::eventPointsText(e.points);
        // The extra pixel keeps rounding from clipping the text. Mirroring the box puts the points
        // at the left edge in a right-to-left layout.
        const qreal pointsWidth = QFontMetricsF(pointsFont).horizontalAdvance(points) + 1;
        const QRectF trailing = visual(QRectF(width() - kPad - pointsWidth, row.top, pointsWidth, row.height));
        p.drawText(trailing, Qt::AlignCenter, points);
    }
}

// ---------------------------------------------------------------------------------------------

ReputationPage::ReputationPage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("reputationPage"));
    m_error = new LoadErrorView(MaterialIcons::errorOutline, 48, 12);
    body()->useErrorView(m_error);
    // The error has to be cleared here: loadData doesn't reset it on success, and showEvents would
    // go on showing it in place of the events. The spinner is put up before the load starts, as a
    // QCoro task begins running at once.
    connect(this, &LoadStatePage::retryRequested, this, [this] {
        m_loading = true;
        m_errorText.reset();
        showEvents();
        detached(loadData(), QStringLiteral("reputation events"));
    });
    // The widgets must exist before the subscription and retranslate, because showScore and
    // showEvents write to them.
    m_content = buildContent();
    setContent(m_content);

    m_subscription = m_deps.bloc->listen([this](const ProfileState&) { showScore(); });
    retranslate();
    detached(loadData(), QStringLiteral("reputation events"));
}

ReputationPage::~ReputationPage()
{
    // Cancelled before the bloc is closed, so no state change can call into a page that is being
    // destroyed. The bloc is closed only when the dependencies hand that duty to the page;
    // otherwise it stays open.
    m_subscription.cancel();
    if (m_deps.closeBlocWithPage)
        m_deps.bloc->close();
}

// Builds the widgets with empty texts; retranslate fills in the headings and the empty-list
// message, so wording is set in one place for the first showing and for later language changes.
QWidget* ReputationPage::buildContent()
{
    const ScrollColumn sc = makeScrollColumn(this);
    QScrollArea* scroll = sc.scroll;
    scroll->setObjectName(QStringLiteral("reputationContent"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* body = sc.body;
    QVBoxLayout* col = sc.column;

    col->addSpacing(Spacing::xxl);
    m_meter = new ReputationMeter(Reputation::kNeutral, 180, body);
    col->addWidget(m_meter, 0, Qt::AlignHCenter);
    col->addSpacing(Spacing::sm);
    m_average = new QLabel(body);
    m_average->setObjectName(QStringLiteral("averageReputation"));
    m_average->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_average, Theme::TextRole::body);
    Theme::setColorRole(m_average, Theme::ColorRole::grey);
    col->addWidget(m_average);
    col->addSpacing(Spacing::xxl);

    // Heading and chart share one container so that showEvents can hide them together, with their
    // margins.
    m_chartSection = new QWidget(body);
    auto* chartColumn = new QVBoxLayout(m_chartSection);
    chartColumn->setContentsMargins(Spacing::lg, 0, Spacing::lg, Spacing::lg);
    chartColumn->setSpacing(0);
    chartColumn->addWidget(m_chartHeading = heading(QString(), m_chartSection));
    chartColumn->addSpacing(Spacing::sm);
    m_chart = new ReputationChart({}, 120, m_chartSection);
    chartColumn->addWidget(m_chart);
    col->addWidget(m_chartSection);

    auto* history = m_historyHeading = heading(QString(), body);
    history->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    col->addWidget(history);
    // The list and the message below take the same place in the column; showEvents makes exactly
    // one of them visible.
    m_list = new ReputationEventList(body);
    col->addWidget(m_list);
    m_noEvents = new QLabel(body);
    m_noEvents->setObjectName(QStringLiteral("noReputationEvents"));
    m_noEvents->setAlignment(Qt::AlignCenter);
    m_noEvents->setContentsMargins(Spacing::xxxl, Spacing::xxxl, Spacing::xxxl, Spacing::xxxl);
    Theme::setColorRole(m_noEvents, Theme::ColorRole::grey);
    col->addWidget(m_noEvents);
    // Takes up spare height, so a short page keeps its content at the top.
    col->addStretch();
    return scroll;
}

QCoro::Task<> ReputationPage::loadData()
{
    // The page may be destroyed while the fetch is pending, so alive is tested after the wait,
    // before any member is touched.
    auto alive = guard(this);
    try {
        QList<ReputationEvent> events = co_await m_deps.fetchEvents();
        if (!alive)
            co_return;
        m_events = std::move(events);
        m_loading = false;
    } catch (...) {
        // A failed fetch can also resume after the page is gone, so the same test is needed on
        // this path.
        if (!alive)
            co_return;
        m_errorText = currentFailureText();
        m_loading = false;
    }
    showEvents();
}

QString ReputationPage::mode() const
{
    // Loading is asked first, so a retry reports the spinner whatever the body shows.
    if (isLoading())
        return QStringLiteral("spinner");
    return body()->isShowingError() ? QStringLiteral("error") : QStringLiteral("content");
}

void ReputationPage::showEvents()
{
    // The order sets the priority: loading wins over an error, and an error over events, so events
    // from an earlier load never hide a failure.
    if (m_loading) {
        showLoading();
        return;
    }
    if (m_errorText) {
        showFailure(*m_errorText);
        return;
    }
    // With nothing loaded the list counts as empty, which hides the list and shows the message.
    const QList<ReputationEvent> events = m_events.value_or(QList<ReputationEvent>());
    const QList<ReputationDataPoint> series = Reputation::dailySeries(events);
    m_chart->setPoints(series);
    // Depends on the derived series and not on the events, so the chart's heading never stands
    // over an empty chart.
    m_chartSection->setVisible(!series.isEmpty());
    m_list->setEvents(events);
    m_list->setVisible(!events.isEmpty());
    m_noEvents->setVisible(events.isEmpty());
    showContent();
}

void ReputationPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.reputationTitle());
    m_chartHeading->setText(l10n.reputationDynamics());
    m_historyHeading->setText(l10n.reputationChangeHistory());
    m_noEvents->setText(l10n.noReputationEvents());
    // The average text contains the score inside a translated sentence, so it is formatted again
    // instead of merely relabelled.
    showScore();
    showEvents();  // lays the event rows out again in the new language
}

void ReputationPage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Runs on every bloc state change and on retranslation. Until a user is loaded, the meter and the
// text both show the neutral score.
void ReputationPage::showScore()
{
    const User* user = ProfileBloc::loadedUser(m_deps.bloc->state());
    const qint64 score = user ? user->reputationScore() : Reputation::kNeutral;
    m_meter->setScore(score);
    m_average->setText(AppLocalizations::current().averageReputation(score));
}

}  // namespace zelmo
