#pragma once

#include <QString>

namespace zelmo {

// Loads the colour emoji font once per process, after the first frame, so that emoji look the
// same everywhere; a failure is logged once and never retried (the system fallback stays).
class EmojiFontLoader {
public:
    static inline const QString family = QStringLiteral("NotoColorEmoji");

    static void scheduleLoad();
    static bool isLoaded() { return s_loaded; }
    static bool isPending() { return s_pending; }
    static int loadAttempts() { return s_attempts; }

    // The font file (the system's Noto Color Emoji); replaceable for tests.
    static void setFontPath(QString path) { s_path = std::move(path); }
    static void resetForTests();

private:
    static void load();

    static inline bool s_loaded = false;
    static inline bool s_pending = false;
    static inline bool s_scheduled = false;
    static inline int s_attempts = 0;
    static inline QString s_path = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
};

}  // namespace zelmo
