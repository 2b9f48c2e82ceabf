/*
 * Finds and stores pictures by file name alone: chat, message and theme are turned into a name,
 * and reads and writes build it the same way, so no index is kept in memory. The directory is
 * looked up again on each call, and an empty result ends the operation quietly. Reads look at the
 * disk directly and give back a path, not the picture; writing and cleaning up run on a worker
 * thread while the coroutine waits.
 */
#include "core/utils/map_image_cache.h"

#include "core/platform/path_provider.h"
#include "core/platform/plugin_registry.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace zelmo {

namespace {

// Measured after escaping, so a part of 80 characters is kept and one of 81 gives way to the 66
// characters of "-H" and a SHA-256 in hex. Thirty Cyrillic letters already exceed it: two bytes
// each, three characters a byte, 180 in all.
constexpr qsizetype kMaxNamePart = 80;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateDir = kPrivateFile | QFileDevice::ExeOwner;

QString themeName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<QString> existing(const QString& name)
{
    const QString dir = MapImageCache::directory();
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

bool writePrivate(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivateFile))
        return false;
    f.setPermissions(kPrivateFile);  // an older file keeps its mode through open()
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok;
}

// The arguments are taken by value because the coroutine can be suspended after the caller's own
// objects are gone.
QCoro::Task<> save(QString name, QByteArray png)
{
    const QString dir = MapImageCache::directory();
    if (dir.isEmpty())
        co_return;
    const QString path = QDir(dir).filePath(name);
    // Held in a local: g++ 12 mishandles owning temporaries inside co_await expressions.
    QFuture<bool> written = QtConcurrent::run(&writePrivate, path, png);
    co_await written;
}

}  // namespace

// "a/b" becomes "a-2Fb". "-" is escaped too, as "-2D", so in the result it starts either an escape
// or the hash form, and "H" is no hex digit, which keeps these two apart.
QString MapImageCache::safeNamePart(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_') {
            out += c;
        } else {
            for (const char b : QString(c).toUtf8())
                out += QLatin1Char('-') + QString::number(quint8(b), 16).toUpper().rightJustified(2, u'0');
        }
    }
    // The hash is taken over the original text, not over the escaped one.
    if (out.size() > kMaxNamePart)
        out = QStringLiteral("-H") +
              QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
    return out;
}

QString MapImageCache::messageFileName(const QString& chatId, const QString& messageId, bool dark)
{
    return QStringLiteral("chat_") + safeNamePart(chatId) + QStringLiteral("_msg_") + safeNamePart(messageId) +
           QLatin1Char('_') + themeName(dark) + QStringLiteral(".png");
}

QString MapImageCache::infoFileName(const QString& chatId, bool dark)
{
    return QStringLiteral("chat_") + safeNamePart(chatId) + QStringLiteral("_info_") + themeName(dark) +
           QStringLiteral(".png");
}

QString MapImageCache::directory()
{
    auto paths = PluginRegistry::instance().find<PathProvider>();
    if (!paths)
        return {};
    try {
        QString dir = paths->temporaryDirectory() + QStringLiteral("/map_cache");
        // The mode is set on each call, so a directory that already existed with wider access is
        // narrowed as well; failing to do so counts as having no directory.
        if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, kPrivateDir))
            return {};
        return dir;
    } catch (const std::exception&) {
        return {};
    }
}

int MapImageCache::removeOlderThan(const QString& dir, const QDateTime& limit)
{
    int removed = 0;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        // QDir::Files also lists links that point to files, and isFile() follows them, so links
        // have to be left out by name.
        if (!info.isFile() || info.isSymLink())
            continue;
        // A file changed exactly at the limit stays, and only a removal that succeeded is counted.
        if (info.lastModified() < limit && QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QCoro::Task<std::optional<QString>> MapImageCache::getCachedFile(QString chatId, QString messageId, bool dark)
{
    co_return existing(messageFileName(chatId, messageId, dark));
}

QCoro::Task<> MapImageCache::saveImage(QString chatId, QString messageId, bool dark, QByteArray png)
{
    co_await save(messageFileName(chatId, messageId, dark), std::move(png));
}

QCoro::Task<std::optional<QString>> MapImageCache::getCachedInfoFile(QString chatId, bool dark)
{
    co_return existing(infoFileName(chatId, dark));
}

QCoro::Task<> MapImageCache::saveInfoImage(QString chatId, bool dark, QByteArray png)
{
    co_await save(infoFileName(chatId, dark), std::move(png));
}

QCoro::Task<> MapImageCache::cleanup()
{
    const QString dir = directory();
    if (dir.isEmpty())
        co_return;
    // Age runs from the last write: reading a picture does not prolong its life, saving it again
    // does.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-48LL * 3600);
    QFuture<int> removed = QtConcurrent::run(&MapImageCache::removeOlderThan, dir, limit);
    co_await removed;
}

}  // namespace zelmo
