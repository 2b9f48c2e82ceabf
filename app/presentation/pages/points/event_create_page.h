#pragma once

#include "core/navigation/app_navigator.h"
#include "core/navigation/route_state.h"
#include "core/navigation/routes.h"
#include "core/time/date_time.h"
#include "domain/entities/event.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/overlay_closer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class BusySpinner;
class EventRepository;

// Picks a day (today to a year ahead) and a time of day in one dialog; closes with the local
// time chosen.
class EventDateTimePicker : public QWidget {
    Q_OBJECT
public:
    EventDateTimePicker(const DateTime& suggested, const DateTime& now, QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<DateTime>& closer() const { return m_closer; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QLineEdit* timeField() const { return m_time; }
    QPushButton* okButton() const { return m_ok; }
    // The picked day at the typed time; nullopt while the time is not a time of day.
    std::optional<DateTime> chosen() const;

private:
    QCalendarWidget* buildCalendar(const QDate& selected, const DateTime& now);

    const OverlayCloser<DateTime> m_closer{this};
    QCalendarWidget* m_calendar;
    QLineEdit* m_time;
    QPushButton* m_ok;
};

// The point the event is for (the route's typed arguments).
struct EventCreateArgs {
    qint64 pointId = 0;
    QString pointName;
};

// The route's typed arguments, else the point id of its address (the name then unknown).
EventCreateArgs eventCreateArguments(const RouteState& state);

// A paid event at a point: title, conditions, period, reward and participant limit, with the
// bank it will cost; creates it and closes with the created Event.
class EventCreatePage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<Event>(QString title, QString description, qint64 pointId, qint64 reward,
                                         qint64 maxParticipants, DateTime startsAt, DateTime endsAt)>
            createEvent;
        // Creation through the repository, which the call holds until the server answers.
        static Dependencies over(std::shared_ptr<EventRepository> events);
    };

    EventCreatePage(PageContext context, Dependencies deps, EventCreateArgs args, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* rewardField() const { return m_reward; }
    QLineEdit* maxField() const { return m_max; }
    QPushButton* startButton() const { return m_startButton; }
    QPushButton* endButton() const { return m_endButton; }
    QPushButton* submitButton() const { return m_submit; }
    QWidget* bankBox() const { return m_bank; }
    QLabel* bankText() const { return m_bankText; }
    // The message under each field after a submit ("" when valid).
    QString titleError() const;
    QString rewardError() const;
    QString maxError() const;

    const std::optional<DateTime>& start() const { return m_start; }
    const std::optional<DateTime>& end() const { return m_end; }
    // As the pickers set them (tests set them directly).
    void setStart(const DateTime& time);
    void setEnd(const DateTime& time);

    QCoro::Task<> submit();
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool validate();
    bool datesAccepted();
    void showCreateFailure(const QString& text);
    QWidget* buildPointHeader(QWidget* parent);
    void addTextFields(QVBoxLayout* column, QWidget* form);
    void addDateFields(QVBoxLayout* column, QWidget* form);
    void addNumberFields(QVBoxLayout* column, QWidget* form);
    QWidget* buildBankBox(QWidget* parent);
    void addSubmit(QVBoxLayout* column, QWidget* form);
    void refresh();
    QCoro::Task<std::optional<DateTime>> pickDateTime(DateTime suggested);

    PageContext m_context;
    PageCloser<routes::EventCreateRoute> m_closer;
    Dependencies m_deps;
    EventCreateArgs m_args;
    std::optional<DateTime> m_start, m_end;
    bool m_submitting = false;
    bool m_validated = false;
    QLineEdit* m_title = nullptr;
    QLabel* m_titleError = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_endButton = nullptr;
    QLineEdit* m_reward = nullptr;
    QLabel* m_rewardError = nullptr;
    QLineEdit* m_max = nullptr;
    QLabel* m_maxError = nullptr;
    QWidget* m_bank = nullptr;
    QLabel* m_bankText = nullptr;
    QPushButton* m_submit = nullptr;
    BusySpinner* m_busy = nullptr;
};

}  // namespace zelmo
