/*
 * Fetches a version manifest over HTTP and turns one platform's entry into an UpdateOffer.
 * fetchUpdateManifest does the request and hands the parsed body to readUpdateManifest, which
 * checks the fields one by one and gives up at the first of the wrong kind. Whether the offered
 * build is newer is not judged here.
 */
#include "data/datasources/update_manifest_source.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/http_client.h"

#include <cmath>

namespace zelmo {

namespace {

// A field that is missing or null.
bool absent(const Json& object, const char* key)
{
    // Has to run before each p["…"] read below: operator[] on a const Json does not add a missing
    // key, so the key must be known to exist.
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

}  // namespace

std::optional<UpdateOffer> readUpdateManifest(const Json& manifest, const QString& platformKey,
                                              const QString& languageCode)
{
    if (!manifest.is_object())
        return std::nullopt;
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return std::nullopt;
    const auto entry = platforms->find(platformKey.toStdString());
    if (entry == platforms->end() || !entry->is_object())
        return std::nullopt;
    const Json& p = *entry;

    UpdateOffer offer;
    if (!absent(p, "build")) {
        const Json& build = p["build"];
        if (build.is_number_integer()) {
            offer.build = build.get<qint64>();
        } else if (build.is_number_float()) {
            const double value = std::trunc(build.get<double>());
            // The limit lies below 2^63 (about 9.22e18), which keeps the cast in range. Written
            // negated, the test also rejects NaN, whose comparisons are false. A build of 12.9
            // reaches this line as 12.
            if (!(std::abs(value) < 9.0e18))
                return std::nullopt;
            offer.build = static_cast<qint64>(value);
        } else {
            return std::nullopt;
        }
    }
    if (!absent(p, "version")) {
        if (!p["version"].is_string())
            return std::nullopt;
        offer.version = QString::fromStdString(p["version"].get<std::string>());
    }
    if (!absent(p, "required")) {
        if (!p["required"].is_boolean())
            return std::nullopt;
        offer.required = p["required"].get<bool>();
    }
    // An absent build, version or required keeps its default, but an offer without an address is
    // dropped whole.
    if (absent(p, "url") || !p["url"].is_string())
        return std::nullopt;
    offer.url = QString::fromStdString(p["url"].get<std::string>());
    if (offer.url.isEmpty())
        return std::nullopt;

    if (!absent(manifest, "release_notes")) {
        const Json& notes = manifest["release_notes"];
        if (!notes.is_object())
            return std::nullopt;
        // With "de", a text under "de" wins over "en". An entry that is not a string is passed
        // over and does not reject the offer, unlike the checks above.
        for (const std::string& key : {languageCode.toStdString(), std::string("en")}) {
            const auto it = notes.find(key);
            if (it != notes.end() && it->is_string()) {
                offer.releaseNotes = QString::fromStdString(it->get<std::string>());
                break;
            }
        }
    }
    return offer;
}

// The texts are taken by value because platformKey and languageCode are read after the co_await,
// when a caller's temporaries may be gone.
QCoro::Task<std::optional<UpdateOffer>> fetchUpdateManifest(QString address, int timeoutMs, QString platformKey,
                                                            QString languageCode)
{
    try {
        auto client = HttpClient::create();
        client->setTransferTimeoutMs(timeoutMs);
        const HttpResponse response = co_await client->get(address);
        if (response.statusCode != 200)
            co_return std::nullopt;
        co_return readUpdateManifest(response.data, platformKey, languageCode);
    } catch (...) {
        // No manifest is the usual case of a server that publishes none.
        qCInfo(lcShell).noquote() << "Update: no manifest read:" << currentExceptionText();
        co_return std::nullopt;
    }
}

}  // namespace zelmo
