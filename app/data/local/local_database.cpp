#include "data/local/local_database.h"

#include "core/errors/app_exception.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/sqlite_access.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"

#include <QDir>

namespace zelmo {

LocalDatabase& LocalDatabase::instance()
{
    static LocalDatabase store;
    return store;
}

LocalDatabase::LocalDatabase() = default;
LocalDatabase::~LocalDatabase() = default;

QCoro::Task<> LocalDatabase::init()
{
    // Opening twice would leave two writers on one file; the first handle stays.
    if (m_db)
        co_return;
    const QString dir = sql::ensurePrivateDirectory(PluginRegistry::instance().get<SqliteAccess>()->databasesPath());
    const QString path = QDir(dir).filePath(LocalDatabaseSchema::fileName());
    sql::OpenOptions options;
    options.version = LocalDatabaseSchema::kVersion;
    options.onCreate = &LocalDatabaseSchema::_onCreate;
    options.onUpgrade = &LocalDatabaseSchema::_onUpgrade;
    m_db = sql::Database::open(path, options);
    co_return;
}

void LocalDatabase::closeForTesting()
{
    m_reader.reset();
    m_db.reset();
    m_decodedChats.clear();
    m_decodedSenders.clear();
}

sql::Database& LocalDatabase::db()
{
    if (!m_db)
        throw AppException(QStringLiteral("The local store is not open (init has not completed)"));
    return *m_db;
}

QCoro::Task<std::shared_ptr<sql::Database>> LocalDatabase::database()
{
    if (!m_db)
        co_return std::shared_ptr<sql::Database>();
    if (!m_reader) {
        sql::OpenOptions options;
        options.readOnly = true;
        m_reader = sql::Database::open(m_db->path(), options);
    }
    auto reader = m_reader;  // a member would be moved out by the task's return_value
    co_return reader;
}

Broadcast<QList<Message>>& LocalDatabase::messagesStream(const QString& chatId)
{
    auto& slot = m_messageChannels[chatId];
    if (!slot)
        slot = std::make_unique<Broadcast<QList<Message>>>();
    return *slot;
}

Broadcast<Chat>& LocalDatabase::chatInfoStream(const QString& chatId)
{
    auto& slot = m_chatInfoChannels[chatId];
    if (!slot)
        slot = std::make_unique<Broadcast<Chat>>();
    return *slot;
}

// Lists are re-read only when someone listens: a publication nobody receives changes nothing.

void LocalDatabase::_emitChats()
{
    if (m_chats.hasListeners())
        m_chats.publish(readChats());
}

void LocalDatabase::_emitMessages(const QString& chatId)
{
    auto it = m_messageChannels.find(chatId);
    if (it != m_messageChannels.end() && it->second->hasListeners())
        it->second->publish(readMessages(chatId, 50, 0));
}

void LocalDatabase::_emitChatInfo(const QString& chatId, const Chat& chat)
{
    auto it = m_chatInfoChannels.find(chatId);
    if (it != m_chatInfoChannels.end())
        it->second->publish(chat);
}

void LocalDatabase::_emitFavorites()
{
    if (m_favorites.hasListeners())
        m_favorites.publish(readFavoritePoints());
}

}  // namespace zelmo
