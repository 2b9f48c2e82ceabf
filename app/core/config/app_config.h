#pragma once

#include <QString>

#include <optional>

namespace zelmo {

// Build-time settings, with the run-time overrides the stand-in server needs.
struct AppConfig {
    // Server origin before "/api", without a trailing slash. The environment variable
    // ZELMO_SERVER_URL overrides the compiled-in default.
    static QString serverOrigin();
    static QString apiBaseUrl();  // serverOrigin() + "/api"
    // Why an origin is refused: the reason, and a sentence in English for logs.
    struct OriginRefusal {
        enum class Reason { notAnAddress, notHttps, plainHttp };
        Reason reason;
        QString text;
    };
    // Why the client must not send its password and token to this origin, or nothing when it
    // may: https to any host, plain http only to this machine (the stand-in server), unless the
    // development override allows plain http everywhere.
    static std::optional<OriginRefusal> serverOriginRefusal(const QString& origin, bool allowPlainHttpForDevelopment);
    // The same for serverOrigin(); the override is ZELMO_DEVELOPMENT_ALLOW_PLAIN_HTTP=1.
    static std::optional<OriginRefusal> serverOriginRefusal();
    // Where map tiles come from, without a trailing slash; tiles are "<host>/{z}/{x}/{y}.png".
    // The environment variable ZELMO_TILE_HOST overrides the compiled-in default.
    static QString tileHost();
    static QString version();
    // The version as every screen shows it ("v1.0.0"): the sign-in page, the profile, the About
    // panel, and the sessions with the version each reports.
    static QString versionLabel(const QString& version = AppConfig::version());
    static QString buildNumber();
    static QString makerName();
    static QString makerUrl();
    static QString productUrl();
};

}  // namespace zelmo
