#pragma once

#include "core/stream/subscription.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"
#include "presentation/widgets/reputation/reputation_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zelmo {

class ProfileBloc;
class ReputationChart;
class ReputationMeter;

// The reputation events as rows drawn in one widget: an arrow in a tinted circle, the event's
// label (and chat), its local time, and the signed points.
class ReputationEventList : public QWidget {
    Q_OBJECT
public:
    explicit ReputationEventList(QWidget* parent = nullptr);
    void setEvents(QList<ReputationEvent> events);
    const QList<ReputationEvent>& events() const { return m_events; }
    QRect rowRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        int top = 0;
        int height = 0;
        QRectF title;
    };
    std::vector<Row> layoutFor(int width) const;

    QList<ReputationEvent> m_events;
    std::vector<Row> m_rows;
};

// "/profile/reputation": the signed-in user's gauge, the daily chart rebuilt from the reputation
// events and the list of those events.
class ReputationPage : public LoadStatePage {
    Q_OBJECT
public:
    using FetchEvents = std::function<QCoro::Task<QList<ReputationEvent>>()>;
    struct Dependencies {
        std::shared_ptr<ProfileBloc> bloc;  // gives the score (100 until loaded)
        bool closeBlocWithPage = false;
        FetchEvents fetchEvents;
    };

    ReputationPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~ReputationPage() override;

    QCoro::Task<> loadData();

    // For tests and screenshots: "spinner", "error", "content".
    QString mode() const;
    LoadErrorView* errorView() const { return m_error; }
    ReputationMeter* meter() const { return m_meter; }
    ReputationChart* chart() const { return m_chart; }
    QWidget* chartSection() const { return m_chartSection; }
    ReputationEventList* eventList() const { return m_list; }
    QLabel* noEventsLabel() const { return m_noEvents; }
    QLabel* averageLabel() const { return m_average; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    void retranslate();
    void showEvents();
    void showScore();

    PageContext m_context;
    Dependencies m_deps;
    std::optional<QList<ReputationEvent>> m_events;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    LoadErrorView* m_error = nullptr;
    QWidget* m_content = nullptr;
    ReputationMeter* m_meter = nullptr;
    QLabel* m_average = nullptr;
    QWidget* m_chartSection = nullptr;
    QLabel* m_chartHeading = nullptr;
    QLabel* m_historyHeading = nullptr;
    ReputationChart* m_chart = nullptr;
    ReputationEventList* m_list = nullptr;
    QLabel* m_noEvents = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
