#pragma once

#include "data/datasources/http_types.h"

#include <QString>

namespace zelmo {

// Percent-encodes a text as one URI component: every UTF-8 byte becomes "%XX" (upper-case hex)
// except ASCII letters, digits and - _ . ! ~ * ' ( ). A "/" in the text thus stays inside its
// path segment, and "+", "&", "#" and space cannot change a query.
QString encodeUrlComponent(const QString& text);

// "k=v&k2=v2" with keys and values encoded as URI components.
QString encodeQuery(const QueryParams& query);

// The text form of a decimal number as the server expects it: the shortest text that reads
// back as the same double, a whole number keeping one decimal (37 -> "37.0").
QString decimalText(double value);

}  // namespace zelmo
