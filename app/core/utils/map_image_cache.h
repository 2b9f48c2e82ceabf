#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace zelmo {

// PNG snapshots of small map previews, kept as files in "map_cache" under the platform's
// temporary directory: "chat_<id>_msg_<message id>_<theme>.png" and "chat_<id>_info_<theme>.png".
// Ids come from the server, so they are written with [A-Za-z0-9_-] only; files are 0600 in a
// 0700 directory. Without a usable directory reads give nothing and writes do nothing.
class MapImageCache {
public:
    static QCoro::Task<std::optional<QString>> getCachedFile(QString chatId, QString messageId, bool dark);
    static QCoro::Task<> saveImage(QString chatId, QString messageId, bool dark, QByteArray png);
    static QCoro::Task<std::optional<QString>> getCachedInfoFile(QString chatId, bool dark);
    static QCoro::Task<> saveInfoImage(QString chatId, bool dark, QByteArray png);
    // Deletes the files (not directories) last modified before now − 48 h, off the UI thread.
    static QCoro::Task<> cleanup();

    // The pieces, for tests.
    static QString messageFileName(const QString& chatId, const QString& messageId, bool dark);
    static QString infoFileName(const QString& chatId, bool dark);
    // Letters, digits and "_" are kept; every other character becomes "-" and its UTF-8 bytes in
    // hex, so different ids never share a name. Very long results are replaced by "-H" and a hash.
    static QString safeNamePart(const QString& text);
    // The directory, created when missing; empty when it cannot be had.
    static QString directory();
    // Removes the files older than `limit` from `dir`; returns how many went.
    static int removeOlderThan(const QString& dir, const QDateTime& limit);
};

}  // namespace zelmo
