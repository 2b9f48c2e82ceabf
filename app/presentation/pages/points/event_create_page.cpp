/*
 * Builds the form that creates a paid event at a point, and the dialog that picks a day and a time
 * for it. Edits to the title and numbers, and both date setters, end in refresh(), which redraws
 * the date buttons, the bank box and the busy state from the members. submit() is a coroutine that
 * checks the fields, then the dates, awaits the injected createEvent function, and closes the page
 * with the new event or shows the failure. The constructor has to create every widget before its
 * closing refresh(), which dereferences them. Coroutines here check a guard taken before the await
 * before they touch the page again.
 */
#include "presentation/pages/points/event_create_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/event_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/points/event_rules.h"
#include "presentation/pages/points/point_rules.h"
#include "core/utils/text_direction.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QHeaderView>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The point header's and the bank's tinted boxes.
constexpr int kBoxRadius = 10;

// Starts hidden, so it takes no room in the layout until validate() gives it a text. The error
// getters of the page read that hidden flag as "no error".
QLabel* errorLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    Theme::setTextRole(l, Theme::TextRole::error);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// A field with its label above it.
QWidget* labelled(const QString& label, QWidget* field, QLabel* error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(Spacing::xs);
    auto* l = new QLabel(box);
    l->setTextFormat(Qt::RichText);  // a coin in the label is drawn in the emoji face
    l->setText(emojiRichText(label, l->font()));
    l->setWordWrap(true);
    Theme::setTextRole(l, Theme::TextRole::secondary);
    v->addWidget(l);
    v->addWidget(field);
    // The description passes null here: it is optional and validate() has no rule for it.
    if (error)
        v->addWidget(error);
    return box;
}

// A calendar whose highlighted cell stays on the selected day when its locale changes. The grid
// keeps the selected cell's row and column when a new locale moves the first day of the week,
// so that cell would then hold a neighbouring day; this happens whenever the picker, made in
// the application's language, joins a window made before that language was applied.
// Its month and day names are the application's language: a window made before that language
// was chosen keeps the locale it was made with, and a child takes its window's.
// Days before the first one that can be picked are drawn greyed: the calendar greys only days of
// other months, and a past day of this month looked as selectable as any other.
class DayCalendar : public QCalendarWidget {
public:
    // QLocale() is the application's default locale. Setting it explicitly replaces the one the
    // widget would otherwise take from its window.
    explicit DayCalendar(QWidget* parent) : QCalendarWidget(parent) { setLocale(QLocale()); }

    // The range goes in first because greyPastDays() works back from minimumDate().
    void setPickableDays(const QDate& first, const QDate& last)
    {
        setDateRange(first, last);
        greyPastDays();
    }

protected:
    // The base class handles the event first, so the steps below act on the calendar as it stands
    // after the change.
    bool event(QEvent* event) override
    {
        const bool handled = QCalendarWidget::event(event);
        if (event->type() == QEvent::LocaleChange)
            setSelectedDate(selectedDate());
        // setLocale() sends a LocaleChange of its own, so the branch above runs for it in a nested
        // call. The comparison skips that work when the locale is already right.
        if (event->type() == QEvent::LanguageChange && locale() != QLocale())
            setLocale(QLocale());
        // The grey is copied into the stored date formats, so a new palette or style does not
        // reach them until they are written again.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            greyPastDays();
        return handled;
    }

private:
    // Every past day the first page can show: at most six weeks before the first.
    void greyPastDays()
    {
        // With 20 May as the first day, the loop greys 8 April to 19 May. The first day itself is
        // left out and keeps its normal look.
        QTextCharFormat past;
        past.setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        for (QDate day = minimumDate().addDays(-kShownDays); day < minimumDate(); day = day.addDays(1))
            setDateTextFormat(day, past);
    }

    // Six rows of seven days.
    static constexpr int kShownDays = 42;
};

}  // namespace

// The suggestion is turned into local time before it is split into a day and a text, because
// chosen() reads both back as local time. Seconds are lost on the way: a suggestion of 14:07:35
// shows as 14:07 and comes back as 14:07:00.
EventDateTimePicker::EventDateTimePicker(const DateTime& suggested, const DateTime& now, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dateTimePicker"));
    const QDateTime local = suggested.toLocal().toQDateTime();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);  // the dialog pads its content
    column->addWidget(buildCalendar(local.date(), now));
    // Plain text that takes what is typed over it ("10:00", "9:30", "0930").
    m_time = new QLineEdit(local.time().toString(QStringLiteral("HH:mm")), this);
    m_time->setObjectName(QStringLiteral("eventTimeField"));
    // Five characters fit the longest form parseTypedTime() takes, "10:00".
    m_time->setMaxLength(5);
    m_time->setInputMethodHints(Qt::ImhTime);
    column->addWidget(m_time);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    const AppLocalizations l10n = AppLocalizations::current();
    auto* cancel = new QPushButton(l10n.cancel(), this);
    m_ok = new QPushButton(l10n.ok(), this);
    m_ok->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(m_ok);
    column->addLayout(actions);
    // Runs on each change, so a half-typed "10:" marks the field and disables OK until the text is
    // a time again. The text set at construction is already valid, which is why OK can start
    // enabled without this having run.
    connect(m_time, &QLineEdit::textChanged, this, [this] {
        const bool valid = parseTypedTime(m_time->text()).has_value();
        Theme::setFieldError(m_time, !valid);
        m_ok->setEnabled(valid);
    });
    // click() does nothing on a disabled button, so Return cannot close the dialog with a time
    // that does not parse.
    connect(m_time, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
    // Closes the overlay without handing over a time, so the page keeps the date it had.
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (const std::optional<DateTime> time = chosen())
            m_closer.close(*time);
    });
}

// Today to a year ahead, all seven columns in the dialog's width: a grid wider than its view
// scrolls sideways, and the highlighted cell then stands under another day's header.
QCalendarWidget* EventDateTimePicker::buildCalendar(const QDate& selected, const DateTime& now)
{
    // Held under its own type as well, since setPickableDays() is not part of QCalendarWidget.
    auto* calendar = new DayCalendar(this);
    m_calendar = calendar;
    // Both ends of the range are local days, like the days in the grid. The range is set before
    // the selection because QCalendarWidget keeps the selected date within it: a suggested day
    // that has already passed is shown as today.
    const QDate today = now.toLocal().toQDateTime().date();
    calendar->setPickableDays(today, now.addDays(365).toLocal().toQDateTime().date());
    m_calendar->setSelectedDate(selected);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The grid is a child that QCalendarWidget creates itself, so it has to be looked up. If the
    // lookup finds nothing, the calendar still works with its default sizing. A minimum section
    // size of 0 lets Stretch share out the width even when a column gets less than the style's
    // usual minimum.
    if (auto* grid = m_calendar->findChild<QTableView*>()) {
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->horizontalHeader()->setMinimumSectionSize(0);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->verticalHeader()->setMinimumSectionSize(0);
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    m_calendar->setMinimumWidth(0);
    m_calendar->setMinimumHeight(240);
    return m_calendar;
}

std::optional<DateTime> EventDateTimePicker::chosen() const
{
    // The chosen day at the typed hour and minute, seconds 0, local time.
    const std::optional<QTime> time = parseTypedTime(m_time->text());
    if (!time)
        return std::nullopt;
    return DateTime::fromQDateTime(QDateTime(m_calendar->selectedDate(), *time));
}

// Typed arguments win because they carry the point's name. The fallback reads only the id from the
// address; a missing or non-numeric value becomes 0, as toLongLong() returns 0 when it cannot
// convert.
EventCreateArgs eventCreateArguments(const RouteState& state)
{
    if (const auto* given = state.extraAs<EventCreateArgs>())
        return *given;
    EventCreateArgs args;
    args.pointId = state.param(QStringLiteral("pointId")).value_or(QString()).toLongLong();
    return args;
}

// The repository is captured by value, so each copy of the function owns a share of it. submit()
// relies on this when it keeps a copy during its await.
EventCreatePage::Dependencies EventCreatePage::Dependencies::over(std::shared_ptr<EventRepository> events)
{
    Dependencies d;
    d.createEvent = [events](QString title, QString description, qint64 pointId, qint64 reward, qint64 max,
                             DateTime start, DateTime end) {
        return events->createEvent(std::move(title), std::move(description), pointId, reward, max, start, end);
    };
    return d;
}

// m_closer is built from m_context.navigator, so m_context must stay declared before it in the
// class: members are initialised in declaration order, whatever the order written here. The build
// calls below follow the order on screen, but addSubmit() also needs the title and number fields
// to exist already.
EventCreatePage::EventCreatePage(PageContext context, Dependencies deps, EventCreateArgs args, QWidget* parent)
    : ScrollFormPage(parent, AppLocalizations::current().createEvent()), m_context(std::move(context)),
      m_closer(m_context.navigator, this), m_deps(std::move(deps)), m_args(std::move(args))
{
    setObjectName(QStringLiteral("eventCreatePage"));
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* form = body();
    // The local variable above hides the inherited form(), hence the explicit this.
    QVBoxLayout* column = this->form();
    column->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::xxl);

    column->addWidget(buildPointHeader(form));
    column->addSpacing(Spacing::xl);
    addTextFields(column, form);
    addDateFields(column, form);
    addNumberFields(column, form);
    column->addSpacing(Spacing::lg);
    column->addWidget(buildBankBox(form));
    column->addSpacing(Spacing::xxl);
    addSubmit(column, form);
    refresh();
}

// The point the event is for, on a tint of the primary colour.
QWidget* EventCreatePage::buildPointHeader(QWidget* parent)
{
    const QColor primary = palette().color(QPalette::Highlight);
    QColor tint = primary;
    // 38 of 255 is about 15 percent opacity.
    tint.setAlpha(38);
    auto* header = new RoundedBox(BoxLook{tint, QColor(), kBoxRadius}, parent);
    header->setObjectName(QStringLiteral("eventPointHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(Spacing::md, 10, Spacing::md, 10);
    headerRow->setSpacing(Spacing::sm);
    auto* place = new QLabel(header);
    place->setPixmap(MaterialIcons::pixmap(MaterialIcons::place, 20, primary, false, devicePixelRatioF()));
    headerRow->addWidget(place);
    auto* pointName = new QLabel(m_args.pointName, header);
    // Without this QLabel guesses the format, and a name containing tags would be rendered as
    // markup.
    pointName->setTextFormat(Qt::PlainText);
    pointName->setWordWrap(true);
    QFont pf = pointName->font();
    pf.setWeight(QFont::DemiBold);
    pointName->setFont(pf);
    // A Latin name in a right-to-left form stands by the pin, not at the far edge.
    alignWithInterface(pointName);
    headerRow->addWidget(pointName, 1);
    return header;
}

// Title (required) and description.
void EventCreatePage::addTextFields(QVBoxLayout* column, QWidget* form)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("eventTitle"));
    m_title->setPlaceholderText(l10n.eventTitleHint());
    m_title->setMaxLength(100);
    m_titleError = errorLabel(form);
    column->addWidget(labelled(l10n.eventTitleLabel(), m_title, m_titleError, form));
    column->addSpacing(Spacing::md);

    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("eventDescription"));
    m_description->setPlaceholderText(l10n.eventDescriptionHint());
    // Three lines of text plus 32 pixels: a line spacing of 18 gives 3 × 18 + 32 = 86.
    m_description->setFixedHeight(3 * m_description->fontMetrics().lineSpacing() + 32);
    limitPlainText(m_description, 500);  // UTF-16 units, pasted text included
    column->addWidget(labelled(l10n.eventDescriptionLabel(), m_description, nullptr, form));
    column->addSpacing(Spacing::md);
}

// Start and end, each picked in a dialog.
void EventCreatePage::addDateFields(QVBoxLayout* column, QWidget* form)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const QColor primary = palette().color(QPalette::Highlight);
    auto* period = new QLabel(l10n.eventDateRange(), form);
    QFont periodFont = period->font();
    periodFont.setPixelSize(FontSize::body);
    periodFont.setWeight(QFont::Medium);
    period->setFont(periodFont);
    column->addWidget(period);
    column->addSpacing(Spacing::sm);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(Spacing::sm);
    m_startButton = new QPushButton(form);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_endButton = new QPushButton(form);
    m_endButton->setObjectName(QStringLiteral("endButton"));
    for (auto [button, icon] :
         {std::pair{m_startButton, MaterialIcons::playArrow}, std::pair{m_endButton, MaterialIcons::stop}}) {
        Theme::setVariant(button, Theme::ButtonVariant::outlined);
        button->setIcon(MaterialIcons::icon(icon, 18, primary));
        // Ignored drops the width the button's text asks for, so the equal stretch factors split
        // the row in half and a long date cannot widen the form.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        dates->addWidget(button, 1);
    }
    // A slot cannot await, so the task is handed to detached() together with a text that names it.
    connect(m_startButton, &QPushButton::clicked, this,
            [this] { detached(pickStart(), QStringLiteral("event start")); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { detached(pickEnd(), QStringLiteral("event end")); });
    column->addLayout(dates);
    column->addSpacing(Spacing::lg);
}

// Reward per participant and the most participants, digits only.
void EventCreatePage::addNumberFields(QVBoxLayout* column, QWidget* form)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(Spacing::md);
    // Keeps out signs, spaces and letters but lets an empty field and very long numbers through;
    // validate() deals with those. Both fields share this one validator, which the page owns.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // The reward starts at 0, which is a valid value. The limit below starts empty and has to be
    // filled in before a submit passes.
    m_reward = new QLineEdit(QStringLiteral("0"), form);
    m_reward->setObjectName(QStringLiteral("eventReward"));
    m_reward->setValidator(digits);
    m_reward->setInputMethodHints(Qt::ImhDigitsOnly);
    m_rewardError = errorLabel(form);
    m_max = new QLineEdit(form);
    m_max->setObjectName(QStringLiteral("eventMax"));
    m_max->setValidator(digits);
    m_max->setInputMethodHints(Qt::ImhDigitsOnly);
    m_maxError = errorLabel(form);
    // Top alignment keeps the two inputs level when only one of them has an error under it.
    numbers->addWidget(labelled(l10n.eventRewardLabel() + QStringLiteral(" 🌕"), m_reward, m_rewardError, form), 1,
                       Qt::AlignTop);
    numbers->addWidget(labelled(l10n.eventMaxParticipants(), m_max, m_maxError, form), 1, Qt::AlignTop);
    column->addLayout(numbers);
    // Connected after the starting texts are set, so building the form does not call refresh()
    // while later widgets are still null. The title is connected too because its error has to
    // follow the typing once a submit has been tried.
    connect(m_reward, &QLineEdit::textChanged, this, &EventCreatePage::refresh);
    connect(m_max, &QLineEdit::textChanged, this, &EventCreatePage::refresh);
    connect(m_title, &QLineEdit::textChanged, this, &EventCreatePage::refresh);
}

// What the event takes from the balance (reward × participants).
QWidget* EventCreatePage::buildBankBox(QWidget* parent)
{
    const QColor primary = palette().color(QPalette::Highlight);
    // Whether the box shows, and its text, are left to refresh(); it appears only for a total
    // above 0.
    m_bank = new RoundedBox(BoxLook{translucent(AppColors::neutralGrey, 38), QColor(), kBoxRadius}, parent);
    m_bank->setObjectName(QStringLiteral("eventBank"));
    auto* bankRow = new QHBoxLayout(m_bank);
    bankRow->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    bankRow->setSpacing(10);
    auto* bankIcon = new QLabel(m_bank);
    bankIcon->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::accountBalanceWallet, 20, primary, false, devicePixelRatioF()));
    bankRow->addWidget(bankIcon);
    m_bankText = new QLabel(m_bank);
    m_bankText->setWordWrap(true);
    QFont bf = m_bankText->font();
    bf.setWeight(QFont::DemiBold);
    m_bankText->setFont(bf);
    bankRow->addWidget(m_bankText, 1);
    return m_bank;
}

// Must run after the title, reward and limit fields are built, since it connects their Return key.
// The spinner is a child of the button and in no layout, so refresh() places it by hand.
void EventCreatePage::addSubmit(QVBoxLayout* column, QWidget* form)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_submit = new QPushButton(l10n.eventCreateButton(), form);
    m_submit->setObjectName(QStringLiteral("createEventSubmit"));
    Theme::setVariant(m_submit, Theme::ButtonVariant::filled);
    m_submit->setMinimumHeight(44);
    m_busy = new BusySpinner(20, m_submit);
    m_busy->setColor(Qt::white);
    m_busy->hide();
    connect(m_submit, &QPushButton::clicked, this, [this] { detached(submit(), QStringLiteral("event create")); });
    column->addWidget(m_submit);
    column->addStretch(1);
    // Enter in a one-line field does what the button does.
    for (QLineEdit* field : {m_title, m_reward, m_max})
        connect(field, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
}

// isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
// while the page is not on screen. The other two getters depend on the same difference.
QString EventCreatePage::titleError() const
{
    return m_titleError->isHidden() ? QString() : m_titleError->text();
}

QString EventCreatePage::rewardError() const
{
    return m_rewardError->isHidden() ? QString() : m_rewardError->text();
}

QString EventCreatePage::maxError() const
{
    return m_maxError->isHidden() ? QString() : m_maxError->text();
}

// Moves the end along only when it would fall before the new start; an end that is not set stays
// unset.
void EventCreatePage::setStart(const DateTime& time)
{
    m_start = time;
    m_end = endAfterNewStart(time, m_end);
    refresh();
}

// Takes the end as it is, even one before the start. That is reported by datesAccepted() on
// submit, not here.
void EventCreatePage::setEnd(const DateTime& time)
{
    m_end = time;
    refresh();
}

// Derives what it shows from the members and the field texts alone, so it can be called at any
// time after construction and as often as needed. Whoever changes m_start, m_end or m_submitting
// has to call it for the change to show.
void EventCreatePage::refresh()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_startButton->setText(m_start ? formatPointDateTime(*m_start) : l10n.eventStartDate());
    m_endButton->setText(m_end ? formatPointDateTime(*m_end) : l10n.eventEndDate());
    // Comes back as 0 while either number is empty or not usable, which hides the box.
    const qint64 bank = eventBankTotal(m_reward->text(), m_max->text());
    m_bank->setVisible(bank > 0);
    m_bankText->setText(l10n.eventBankPreview(bank));
    m_submit->setEnabled(!m_submitting);
    // The text is blanked while the request runs so that the spinner stands alone in the button.
    m_submit->setText(m_submitting ? QString() : l10n.eventCreateButton());
    m_busy->setVisible(m_submitting);
    // Centres the spinner by the button's current size: in a 300 by 44 button, a 20 pixel spinner
    // goes to x 140, y 12.
    m_busy->move((m_submit->width() - m_busy->width()) / 2, (m_submit->height() - m_busy->height()) / 2);
    // A new form shows no errors until the first submit; from then on they follow the typing.
    // validate() does not call back into refresh(), so this cannot recurse.
    if (m_validated)
        validate();
}

// Runs the three field rules before showing anything, so all wrong fields are marked at once and
// not just the first. The dates are not covered; datesAccepted() checks them separately.
bool EventCreatePage::validate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        // An empty text hides the label, which clears an error from an earlier run.
        label->setVisible(!text.isEmpty());
    };
    const EventFieldError title = validateEventTitle(m_title->text());
    const EventFieldError reward = validateEventReward(m_reward->text());
    const EventFieldError max = validateEventMaxParticipants(m_max->text());
    show(m_titleError, title == EventFieldError::none ? QString() : l10n.eventTitleRequired());
    // Any reward error other than "too large" gets the general message, and that includes an empty
    // field.
    show(m_rewardError, reward == EventFieldError::none             ? QString()
                        : reward == EventFieldError::rewardTooLarge ? l10n.eventRewardTooLarge()
                                                                    : l10n.eventRewardInvalid());
    show(m_maxError, max == EventFieldError::maxRequired ? l10n.eventMaxParticipantsRequired()
                     : max == EventFieldError::maxLimit  ? l10n.eventMaxParticipantsLimit()
                                                         : QString());
    return title == EventFieldError::none && reward == EventFieldError::none && max == EventFieldError::none;
}

// The suggestion is taken by value so that it lives in the coroutine's own frame across the await.
// Without an overlay the result is nullopt, which the callers treat like a cancelled dialog.
QCoro::Task<std::optional<DateTime>> EventCreatePage::pickDateTime(DateTime suggested)
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return std::nullopt;
    auto* picker = new EventDateTimePicker(suggested, DateTime::now());
    // The dialog is shown by way of the picker's closer, which was built with the picker's own
    // pointer. The task yields what was passed to close(), and the picker is not touched after the
    // await.
    QCoro::Task<std::optional<DateTime>> shown = host->showDialog(picker->closer());
    const std::optional<DateTime> chosen = co_await std::move(shown);
    co_return chosen;
}

QCoro::Task<> EventCreatePage::pickStart()
{
    // The page may be destroyed while the dialog is open, so members may be used after the await
    // only if the guard still holds.
    auto alive = guard(this);
    const std::optional<DateTime> chosen = co_await pickDateTime(suggestedEventStart(m_start, DateTime::now()));
    if (alive && chosen)
        setStart(*chosen);
}

// Works like pickStart(), but suggests the end already set, else three hours after the start, or
// after now when there is no start. With a start at 18:00 it opens at 21:00.
QCoro::Task<> EventCreatePage::pickEnd()
{
    auto alive = guard(this);
    const std::optional<DateTime> chosen = co_await pickDateTime(suggestedEventEnd(m_end, m_start, DateTime::now()));
    if (alive && chosen)
        setEnd(*chosen);
}

// The steps run from cheap to costly: local field rules, then dates, then the request. An early
// return before m_submitting is set leaves the form open for editing.
QCoro::Task<> EventCreatePage::submit()
{
    // The button is disabled during a request, but this method is public and can also be called
    // directly. The check stops a second event from being created meanwhile.
    if (m_submitting)
        co_return;
    // Set before the check and left set when it fails, so refresh() keeps the messages up to date
    // while the user corrects the fields.
    m_validated = true;
    if (!validate())
        co_return;
    // Reached only with valid fields, so the snack bar about dates does not appear along with
    // field errors.
    if (!datesAccepted())
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto alive = guard(this);
    // Fetched before the await and held weakly: it turns null if the overlay is destroyed during
    // the request.
    QPointer<OverlayHost> overlay(m_context.overlay(this));
    m_submitting = true;
    refresh();
    // A copy in the coroutine frame keeps the function and the repository it captured alive even
    // if the page, and m_deps with it, goes away during the request.
    auto create = m_deps.createEvent;
    try {
        // The dereferences rely on the checks above: validate() has parsed both numbers, and
        // datesAccepted() returns true only when both dates are set. Changing those rules means
        // looking at this call again.
        Event created =
            co_await create(m_title->text().trimmed(), m_description->toPlainText().trimmed(), m_args.pointId,
                            *parseWholeNumber(m_reward->text()), *parseWholeNumber(m_max->text()), *m_start, *m_end);
        // The event exists on the server by now, but with the page gone there is nothing left to
        // close or update.
        if (!alive)
            co_return;
        if (overlay)
            overlay->showSnackBar(SnackBar::success(l10n.eventCreated()));
        m_submitting = false;
        // Through the stack that holds the page: the right pane's, else the router's.
        m_closer.close(std::move(created));
        co_return;
    } catch (...) {
        // Read inside the handler, while the exception is still the current one, and before the
        // guard check because it needs no member of the page.
        const QString text = currentFailureText();
        if (!alive)
            co_return;
        showCreateFailure(text);
    }
    // Reached only after a failure: the button comes back and the entries stay, so the user can
    // try again.
    m_submitting = false;
    refresh();
}

// The dates as the server would take them; otherwise what is wrong with them, in a snack bar.
bool EventCreatePage::datesAccepted()
{
    const AppLocalizations l10n = AppLocalizations::current();
    QString problem;
    // The clock is read at submit, so an end that was ahead when it was picked but has since
    // passed is caught here.
    switch (checkEventDates(m_start, m_end, DateTime::now())) {
    case EventDatesCheck::selectDates: problem = l10n.eventSelectDates(); break;
    case EventDatesCheck::endBeforeStart: problem = l10n.eventEndBeforeStart(); break;
    case EventDatesCheck::endInPast: problem = l10n.eventEndInPast(); break;
    case EventDatesCheck::ok: return true;
    }
    // Without an overlay the message is dropped, but the dates are still refused.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(SnackBar{problem});
    return false;
}

// Too little balance and an unverified email have dialogs of their own; anything else is said in
// a snack bar.
void EventCreatePage::showCreateFailure(const QString& text)
{
    // A true result means a dialog has taken care of the failure, so it is not reported a second
    // time.
    if (openFailureDialog(m_context.overlay(this), m_context.navigator, text))
        return;
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(SnackBar::failure(text));
}

// On a language change refresh() fetches its texts again: the date buttons, the bank line, the
// submit button and, after a submit, the field errors.
void EventCreatePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

}  // namespace zelmo
