#pragma once

#include <QString>

namespace zelmo {

// Build-time settings, with the run-time overrides the stand-in server needs.
struct AppConfig {
    // Server origin before "/api", without a trailing slash. The environment variable
    // ZELMO_SERVER_URL overrides the compiled-in default.
    static QString serverOrigin();
    static QString apiBaseUrl();  // serverOrigin() + "/api"
    // Where map tiles come from, without a trailing slash; tiles are "<host>/{z}/{x}/{y}.png".
    // The environment variable ZELMO_TILE_HOST overrides the compiled-in default.
    static QString tileHost();
    static QString version();
    static QString buildNumber();
    static QString makerName();
    static QString makerUrl();
    static QString productUrl();
};

}  // namespace zelmo
