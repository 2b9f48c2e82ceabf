#include "keychain_secure_storage.h"

#include "core/errors/app_exception.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace zelmo {

namespace {
template <typename Job>
QCoro::Task<> runJob(Job* job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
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
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    std::exception_ptr failure;
    try {
        co_await runJob(job.get());
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto mine = m_reading.constFind(key); mine != m_reading.cend() && mine->answer == answer)
        m_reading.erase(mine);
    if (failure) {
        answer->complete(std::nullopt);
        std::rethrow_exception(failure);
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        answer->complete(std::nullopt);
        throw AppException(QStringLiteral("Secure storage read failed: ") + job->errorString());
    }
    std::optional<QString> value;
    if (job->error() == QKeychain::NoError)
        value = job->textData();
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
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw AppException(QStringLiteral("Secure storage write failed: ") + job->errorString());
    if (m_changes.value(key) == changes)
        m_known.insert(key, value);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    ++m_changes[key];
    m_known.remove(key);
    const quint64 changes = m_changes.value(key);
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw AppException(QStringLiteral("Secure storage delete failed: ") + job->errorString());
    if (m_changes.value(key) == changes)
        m_known.insert(key, std::nullopt);
}

}  // namespace zelmo
