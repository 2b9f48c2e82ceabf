/*
 * Shows a short-lived QR code and keeps it fresh until a socket event reports that it was
 * activated. The controller fetches a token, counts down in one-second steps and fetches again at
 * zero, with a throttle spacing the requests. It announces changes of its state with changed(), on
 * which the sheet redraws itself from the controller's getters. A failed request leaves no code
 * but keeps the countdown running, so that it retries by itself. The signals must be connected
 * before start(), which begins the first request at once.
 */
#include "presentation/pages/points/qr_sheet.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/socket_notices.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/qr_code_view.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {
// A fixed text colour: the greys and the urgent red read the same in light and dark.
void setLabelColor(QWidget* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
}  // namespace

QrSheetController::QrSheetController(qint64 eventId, FetchToken fetch, Broadcast<SocketEvent>* socket,
                                     std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_eventId(eventId), m_fetch(std::move(fetch)), m_socket(socket),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

// Arms a single step, not a repeating timer: each step arms the next one before it runs tick(),
// and the chain ends when tick() resets m_nextTick.
void QrSheetController::startCounting()
{
    // Re-armed before each step: a step that stops the count drops the new handle.
    m_nextTick = m_scheduler->singleShot(std::chrono::seconds(1), [this] {
        startCounting();
        tick();
    });
}

QrSheetController::~QrSheetController()
{
    // The listener captures this, so it must not outlive the controller.
    m_subscription.cancel();
}

void QrSheetController::start()
{
    detached(fetchToken(), QStringLiteral("QR token"));
    // Without a socket the code still refreshes, but activated() is never emitted. Activations of
    // other events are ignored.
    if (m_socket) {
        m_subscription = m_socket->listen([this](const SocketEvent& event) {
            const std::optional<QrActivation> activation = qrActivationIn(event);
            if (activation && activation->eventId == m_eventId)
                Q_EMIT activated(activation->reward);
        });
    }
}

void QrSheetController::tick()
{
    // Worked out anew from the expiry and the clock instead of counted down by one, so late or
    // missed steps do not add up to an error.
    m_secondsLeft = qrSecondsLeft(m_expiry, DateTime::now());
    Q_EMIT changed();
    if (m_secondsLeft > 0)
        return;
    // Out of time: a fresh token, once the throttle allows; the timer keeps ticking until then.
    if (m_throttle.mayRequest(DateTime::now().millisecondsSinceEpoch())) {
        // Dropped before the fetch, since fetchToken() starts the count again when it ends and a
        // later reset could throw that new handle away.
        m_nextTick.reset();
        detached(fetchToken(), QStringLiteral("QR token"));
    }
}

QCoro::Task<> QrSheetController::fetchToken()
{
    const qint64 nowMs = DateTime::now().millisecondsSinceEpoch();
    if (!m_throttle.mayRequest(nowMs)) {
        startCounting();  // tick() asks again once allowed
        co_return;
    }
    auto alive = guard(this);
    // All of this is set before the wait. The old token stays in place during a refresh, and
    // m_loading tells the sheet to show the spinner instead of it; 60 holds only until the
    // answer's expiry gives the real number.
    m_throttle.started(nowMs);
    ++m_requests;
    m_loading = true;
    m_secondsLeft = 60;
    Q_EMIT changed();
    // A local copy, because the coroutine that the function returns may use the function's
    // captures while it runs, and m_fetch goes away with the controller.
    FetchToken fetch = m_fetch;
    const QString id = QString::number(m_eventId);
    try {
        const EventQrToken answer = co_await fetch(id);
        if (!alive)
            co_return;
        m_throttle.finished();
        m_error.clear();
        m_token = answer.token;
        m_expiry = answer.expiresAt;
        m_secondsLeft = qrSecondsLeft(m_expiry, DateTime::now());
        m_loading = false;
        Q_EMIT changed();
        startCounting();
    } catch (...) {
        const QString text = currentFailureText();
        if (!alive)
            co_return;
        m_throttle.finished();
        // The old code has expired or was never there: show none, say why, and keep asking at the
        // throttle's spacing (the countdown's steps ask again once it allows).
        const bool firstFailure = m_error.isEmpty();
        m_token.reset();
        m_expiry.reset();
        m_secondsLeft = 0;
        // m_error also marks that the last request failed, so an empty text is replaced to keep it
        // non-empty. Three failures in a row therefore emit failed() once; a success clears the
        // text and the next failure is announced again.
        m_error = text.isEmpty() ? QStringLiteral("?") : text;
        m_loading = false;
        Q_EMIT changed();
        if (firstFailure)
            Q_EMIT failed(text);
        startCounting();
    }
}

// ---- sheet

QrSheet::QrSheet(qint64 eventId, QrSheetController::FetchToken fetch, Broadcast<SocketEvent>* socket, OverlayHost* host,
                 QWidget* parent)
    : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("qrSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::lg, Spacing::xxl, Spacing::xxxl);
    column->setSpacing(0);
    addHeader(column);
    column->addSpacing(Spacing::xl);
    column->addWidget(buildBody());
    column->addSpacing(Spacing::lg);
    auto* cancel = new QPushButton(AppLocalizations::current().cancel(), this);
    Theme::setVariant(cancel, Theme::ButtonVariant::outlined);
    connect(cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    column->addWidget(cancel);

    m_controller = new QrSheetController(eventId, std::move(fetch), socket, {}, this);
    connect(m_controller, &QrSheetController::changed, this, &QrSheet::refresh);
    connect(m_controller, &QrSheetController::failed, this, [this](const QString& text) {
        // The host is held in a QPointer, which turns null if the host is deleted first.
        if (m_host)
            m_host->showSnackBar(SnackBar::failure(text));
    });
    connect(m_controller, &QrSheetController::activated, this, [this](qint64 reward) { m_closer.close(reward); });
    // Draws the opening state, a spinner since m_loading starts as true, before start() lets the
    // controller emit changes.
    refresh();
    m_controller->start();
}

// The drag handle, the title and what the code is for.
void QrSheet::addHeader(QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    Theme::setSurface(handle, Theme::Surface::handle);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(Spacing::lg);
    auto* title = new QLabel(l10n.eventQRTitle(), this);
    QFont tf = title->font();
    tf.setPixelSize(FontSize::headlineSmall);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(Spacing::xs);
    auto* subtitle = new QLabel(l10n.eventQRSubtitle(), this);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(subtitle, Theme::TextRole::bodyCompact);
    setLabelColor(subtitle, AppColors::greyDark);
    column->addWidget(subtitle);
}

// One of three at a time: a spinner while asking, the reason when asking failed, the code with
// its countdown.
QStackedWidget* QrSheet::buildBody()
{
    m_body = new QStackedWidget(this);
    m_busy = new QWidget(m_body);
    m_busy->setFixedHeight(200);
    auto* busy = new QVBoxLayout(m_busy);
    busy->addWidget(new BusySpinner(36, m_busy), 0, Qt::AlignCenter);
    m_body->addWidget(m_busy);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("qrError"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(200);
    m_empty->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_empty, Theme::TextRole::error);
    m_body->addWidget(m_empty);
    m_codePage = new QWidget(m_body);
    auto* codeColumn = new QVBoxLayout(m_codePage);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(Spacing::md);
    m_code = new QrCodeView(220, 10, m_codePage);
    codeColumn->addWidget(m_code, 0, Qt::AlignHCenter);
    m_countdown = new QLabel(m_codePage);
    m_countdown->setObjectName(QStringLiteral("qrCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_countdown, Theme::TextRole::bodyCompact);
    codeColumn->addWidget(m_countdown);
    m_body->addWidget(m_codePage);
    return m_body;
}

void QrSheet::refresh()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Loading is tested first because a token from the previous round can still be set during a
    // refresh.
    if (m_controller->loading()) {
        m_body->setCurrentWidget(m_busy);
        return;
    }
    if (!m_controller->token()) {
        m_empty->setText(m_controller->error());
        m_body->setCurrentWidget(m_empty);
        return;
    }
    m_code->setText(*m_controller->token());
    const int seconds = m_controller->secondsLeft();
    // Zero lasts while the code has run out but the throttle does not allow a new request yet; the
    // count goes on and the next steps repeat this text.
    m_countdown->setText(seconds > 0 ? l10n.eventQRRefreshIn(seconds) : l10n.eventQRRefreshing());
    // Set on each refresh, so the urgent colour also goes back to grey once a new token arrives.
    setLabelColor(m_countdown, qrCountdownUrgent(seconds) ? AppColors::failure : AppColors::greyDark);
    m_body->setCurrentWidget(m_codePage);
}

}  // namespace zelmo
