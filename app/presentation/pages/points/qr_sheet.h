#pragma once

#include "core/async/scheduler.h"
#include "core/stream/broadcast.h"
#include "core/time/date_time.h"
#include "domain/entities/event.h"
#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/overlay_closer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelmo {

class OverlayHost;

struct SocketEvent;
class QrCodeView;

// The participant's QR sheet without widgets: a short-lived token, a countdown that asks for a
// fresh token when it runs out, and the realtime event that says the owner scanned it.
class QrSheetController : public QObject {
    Q_OBJECT
public:
    using FetchToken = std::function<QCoro::Task<EventQrToken>(QString eventId)>;
    // The countdown steps on `scheduler` (QTimer when none is given).
    QrSheetController(qint64 eventId, FetchToken fetch, Broadcast<SocketEvent>* socket,
                      std::shared_ptr<Scheduler> scheduler = {}, QObject* parent = nullptr);
    ~QrSheetController() override;

    // Asks for the first token and starts listening.
    void start();
    // One countdown step (the scheduler calls it each second).
    void tick();

    const std::optional<QString>& token() const { return m_token; }
    bool loading() const { return m_loading; }
    int secondsLeft() const { return m_secondsLeft; }
    int requests() const { return m_requests; }
    // The last request's failure text; empty once a token came.
    const QString& error() const { return m_error; }
    bool counting() const { return m_nextTick != nullptr; }

Q_SIGNALS:
    void changed();
    void activated(qint64 reward);
    void failed(const QString& text);

private:
    QCoro::Task<> fetchToken();
    void startCounting();

    qint64 m_eventId;
    FetchToken m_fetch;
    Subscription m_subscription;
    Broadcast<SocketEvent>* m_socket;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_nextTick;  // while counting
    QrTokenThrottle m_throttle;
    std::optional<QString> m_token;
    std::optional<DateTime> m_expiry;
    QString m_error;
    bool m_loading = true;
    int m_secondsLeft = 60;
    int m_requests = 0;
};

// The sheet: title, hint, the code (220 pixels on white) and its countdown, and Cancel. Closes
// itself with the reward when the owner scanned the code.
class QrSheet : public QWidget {
    Q_OBJECT
public:
    // A failed refresh is told on `host` as well as in the sheet.
    QrSheet(qint64 eventId, QrSheetController::FetchToken fetch, Broadcast<SocketEvent>* socket, OverlayHost* host,
            QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<qint64>& closer() const { return m_closer; }
    QrSheetController* controller() const { return m_controller; }
    QrCodeView* code() const { return m_code; }
    QLabel* countdown() const { return m_countdown; }
    QLabel* error() const { return m_empty; }

private:
    void addHeader(QVBoxLayout* column);
    QStackedWidget* buildBody();
    void refresh();

    const OverlayCloser<qint64> m_closer{this};
    QPointer<OverlayHost> m_host;
    QrSheetController* m_controller;
    QStackedWidget* m_body;
    QWidget* m_busy;
    QLabel* m_empty;
    QWidget* m_codePage;
    QrCodeView* m_code;
    QLabel* m_countdown;
};

}  // namespace zelmo
