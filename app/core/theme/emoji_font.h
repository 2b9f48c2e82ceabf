#pragma once

#include <QFont>
#include <QStringList>

namespace zelmo {

// The colour emoji family names, as the system and the loaded font file call it.
const QStringList& colorEmojiFamilies();

// A font for text that is only emoji (reactions, avatars, pins, the coin), at `pixelSize`:
// the colour emoji family comes first, then the base font's. Text faces that carry monochrome
// emoji glyphs of their own (the one picked for Arabic does) would otherwise win.
QFont emojiFont(const QFont& base, int pixelSize);

}  // namespace zelmo
