#pragma once

#include <QFont>
#include <QStringList>
#include <QTextLayout>

namespace zelmo {

// The colour emoji family names, as the system and the loaded font file call it.
const QStringList& colorEmojiFamilies();

// A font for text that is only emoji (reactions, avatars, pins, the coin), at `pixelSize`:
// the colour emoji family comes first, then the base font's. Text faces that carry monochrome
// emoji glyphs of their own (the one picked for Arabic does) would otherwise win.
QFont emojiFont(const QFont& base, int pixelSize);

// emojiFont for drawing `text` on its own (a pin's emoji, an avatar's, a picker's cell): when the
// text is one emoji sequence, the colour face alone draws it. With fallback faces allowed, the
// presentation selector inside a keycap ("3️⃣") or a flag goes to another face, and the sequence
// falls apart into a digit beside an empty keycap.
QFont emojiFontFor(const QFont& base, int pixelSize, const QString& text);

// The emoji in running text (with their joiners, skin tones and presentation selectors), each set
// in emojiFont(base) at the base's size. Without them the text's own face draws the emoji it has
// glyphs for, in black outline, wherever the text's script leads the font choice there.
QList<QTextLayout::FormatRange> emojiFormats(const QString& text, const QFont& base);

// Plain text as rich text for a label, its emoji set in the colour emoji face as emojiFormats sets
// them: a label's text face would draw a coin ("🌕") as a black outline.
QString emojiRichText(const QString& text, const QFont& base);

}  // namespace zelmo
