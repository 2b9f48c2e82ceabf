#include "keychain_secure_storage.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <coroutine>
#include <functional>

namespace zelmo {

namespace {

// What a finished keychain job left, carried back to the thread that asked.
struct KeychainJobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;  // a read's value
};

// Every keychain job runs on one thread of its own, in the order asked: the keychain library
// answers through the event loop of the thread that started the job, so at start-up the
// exchange with the keychain daemon goes on while the main thread builds the window.
QObject* keychainThreadContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto* home = new QObject;
        home->moveToThread(thread);
        thread->start();
        // Ended with the application object, whose destruction runs the post routines.
        qAddPostRoutine([] {
            if (QThread* t = keychainThreadContext()->thread(); t && t != QThread::currentThread()) {
                t->quit();
                t->wait();
            }
        });
        return home;
    }();
    return context;
}

// A keychain answer on its way back to the thread that asked.
class KeychainAnswerEvent : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit KeychainAnswerEvent(std::function<void()> deliver) : QEvent(kind()), deliver(std::move(deliver)) {}
    std::function<void()> deliver;
};

class KeychainAnswerReceiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override
    {
        if (e->type() != KeychainAnswerEvent::kind())
            return QObject::event(e);
        static_cast<KeychainAnswerEvent*>(e)->deliver();
        return true;
    }
};

// Lives on the application object's thread, where the callers are.
QObject* keychainAnswerReceiver()
{
    static QPointer<QObject> receiver;
    if (!receiver)
        receiver = new KeychainAnswerReceiver(QCoreApplication::instance());
    return receiver;
}

// Where a job's result waits for the coroutine that asked; the coroutine's frame owns it.
struct PendingKeychainJob {
    std::optional<KeychainJobResult> result;
    std::coroutine_handle<> waiter;
};

struct PendingKeychainJobAwaiter {
    PendingKeychainJob* pending;
    bool await_ready() const noexcept { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { pending->waiter = h; }
    KeychainJobResult await_resume() { return *pending->result; }
};

// Runs the job `make` creates (on the keychain thread) and returns what it left. The answer
// comes back ahead of the screen work queued meanwhile (layouts, the first paints) and resumes
// the caller in that same event: at start-up the stored sign-in holds the first request up.
template <typename MakeJob>
QCoro::Task<KeychainJobResult> runJob(MakeJob make)
{
    auto pending = std::make_shared<PendingKeychainJob>();
    std::weak_ptr<PendingKeychainJob> answer = pending;
    // Outlives the keychain thread, which the application object stops before its children go.
    QObject* receiver = keychainAnswerReceiver();
    QMetaObject::invokeMethod(
        keychainThreadContext(),
        [make = std::move(make), answer, receiver] {
            QKeychain::Job* job = make();
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [job, answer, receiver] {
                qCDebug(lcStartup) << "keychain answered";
                KeychainJobResult result{job->error(), job->errorString(), QString()};
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
                    result.text = read->textData();
                job->deleteLater();
                auto deliver = [answer, result = std::move(result)] {
                    // Gone with the coroutine that asked (its task was dropped): nothing to resume.
                    if (auto waiting = answer.lock()) {
                        waiting->result = result;
                        if (auto h = std::exchange(waiting->waiter, nullptr))
                            h.resume();
                    }
                };
                QCoreApplication::postEvent(receiver, new KeychainAnswerEvent(std::move(deliver)),
                                            Qt::HighEventPriority);
            });
            job->start();
        },
        Qt::QueuedConnection);
    KeychainJobResult result = co_await PendingKeychainJobAwaiter{pending.get()};
    co_return result;
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    if (const auto known = m_known.constFind(key); known != m_known.cend())
        co_return *known;
    const quint64 changes = m_changes.value(key);
    if (const auto pending = m_reading.constFind(key); pending != m_reading.cend() && pending->changes == changes) {
        auto shared = pending->answer;
        auto waiting = shared->future();
        const std::optional<std::optional<QString>> answer = co_await std::move(waiting);
        if (answer)
            co_return *answer;
        // That read failed: this one asks on its own and reports its own failure.
    }
    auto answer = std::make_shared<Completer<std::optional<std::optional<QString>>>>();
    m_reading.insert(key, {changes, answer});
    auto run = runJob([service = m_service, key] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    });
    std::exception_ptr failure;
    KeychainJobResult job;
    try {
        job = co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto mine = m_reading.constFind(key); mine != m_reading.cend() && mine->answer == answer)
        m_reading.erase(mine);
    if (failure) {
        answer->complete(std::nullopt);
        std::rethrow_exception(failure);
    }
    if (job.error != QKeychain::NoError && job.error != QKeychain::EntryNotFound) {
        answer->complete(std::nullopt);
        throw AppException(QStringLiteral("Secure storage read failed: ") + job.errorString);
    }
    std::optional<QString> value;
    if (job.error == QKeychain::NoError)
        value = job.text;
    if (m_changes.value(key) == changes)
        m_known.insert(key, value);
    answer->complete(std::optional<std::optional<QString>>(std::in_place, value));
    co_return value;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    ++m_changes[key];
    m_known.remove(key);
    const quint64 changes = m_changes.value(key);
    auto run = runJob([service = m_service, key, value] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        return job;
    });
    const KeychainJobResult job = co_await std::move(run);
    if (job.error != QKeychain::NoError)
        throw AppException(QStringLiteral("Secure storage write failed: ") + job.errorString);
    if (m_changes.value(key) == changes)
        m_known.insert(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    ++m_changes[key];
    m_known.remove(key);
    const quint64 changes = m_changes.value(key);
    auto run = runJob([service = m_service, key] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    });
    const KeychainJobResult job = co_await std::move(run);
    if (job.error != QKeychain::NoError && job.error != QKeychain::EntryNotFound)
        throw AppException(QStringLiteral("Secure storage delete failed: ") + job.errorString);
    if (m_changes.value(key) == changes)
        m_known.insert(key, std::nullopt);
}

}  // namespace zelmo
