/*
 * Interface for playing a video by URL, with an availability query.
 */
#pragma once

#include <QUrl>

namespace zelmo {

class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    virtual bool isAvailable() const = 0;
    virtual bool play(const QUrl& url) = 0;
};

}  // namespace zelmo
