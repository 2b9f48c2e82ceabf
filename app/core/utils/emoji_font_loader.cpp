#include "core/utils/emoji_font_loader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QTimer>

namespace zelmo {

void EmojiFontLoader::scheduleLoad()
{
    if (s_loaded || s_pending || s_scheduled)
        return;
    s_scheduled = true;
    // After the next frame: the first paint must not wait for a 10 MB font.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        s_scheduled = false;
        if (!s_pending)
            load();
    });
}

void EmojiFontLoader::load()
{
    s_pending = true;  // stays set after a failure: no second try in this run
    ++s_attempts;
    QString error;
    // Added by path, not by data: the font engine maps the 11 MB file instead of the process
    // keeping its own copy in memory.
    if (!QFile::exists(s_path)) {
        error = QStringLiteral("no such file");
    } else if (QFontDatabase::addApplicationFont(s_path) < 0) {
        error = QStringLiteral("the font data was not accepted");
    }
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("EmojiFontLoader: failed to load ") + family + QStringLiteral(": ") +
                                  error + QStringLiteral("\n") + s_path;
        return;
    }
    s_loaded = true;
}

void EmojiFontLoader::resetForTests()
{
    s_loaded = false;
    s_pending = false;
    s_scheduled = false;
    s_attempts = 0;
}

}  // namespace zelmo
