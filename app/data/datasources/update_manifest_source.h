#pragma once

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelmo {

// What the manifest offers this platform.
struct UpdateOffer {
    qint64 build = 0;
    QString version;
    bool required = false;
    QString url;
    QString releaseNotes;  // in the UI language, else English, else empty
};

// The entry for platformKey in a version manifest: nothing when the manifest is no object, has
// no such entry, or a field of the entry (or the release notes) has the wrong kind or no
// address is given. A decimal build is cut toward zero.
std::optional<UpdateOffer> readUpdateManifest(const Json& manifest, const QString& platformKey,
                                              const QString& languageCode);

// Reads the manifest at address within timeoutMs; nothing on any failure (logged) or on an
// answer other than 200 with a usable entry.
QCoro::Task<std::optional<UpdateOffer>> fetchUpdateManifest(QString address, int timeoutMs, QString platformKey,
                                                            QString languageCode);

}  // namespace zelmo
