#pragma once

#include <QByteArray>

// A byte scan over JSON text that honours strings and their escapes, for the checks and splits
// that must not build the parsed tree.
namespace zelmo::json_scan {

// Whether arrays and objects (outside strings) nest at most `limit` deep.
bool nestingWithin(const QByteArray& bytes, int limit);

// Past the string that opens at `p` (on its '"'); `end` when it is not closed.
const char* skipString(const char* p, const char* end);
// Past the value that starts at `p`: a string, a whole array or object, or a bare scalar.
const char* skipValue(const char* p, const char* end);
// Past any whitespace.
const char* skipSpace(const char* p, const char* end);

// Whether the text is one JSON value as the parser accepts it (UTF-8 checked, a leading byte-order
// mark allowed, no number beyond a double), with arrays and objects nested at most `depthLimit`
// deep. One pass that builds and converts nothing: several times quicker than the parser.
bool wellFormed(const QByteArray& bytes, int depthLimit);

}  // namespace zelmo::json_scan
