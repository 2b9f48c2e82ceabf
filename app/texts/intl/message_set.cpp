/*
 * Builds two constant tables of message descriptions at compile time and looks entries up by name.
 * Each table includes a .def list after defining the list's macros to expand to one initializer
 * per message, so a message is added in the .def, not here. Lookups return pointers into these
 * static tables, which stay valid for the whole program, or null for an unknown name.
 */
#include "texts/intl/message_set.h"

#include <QHash>
#include <QString>

namespace zelmo::intl {

namespace {

// clang-format off
constexpr MessageInfo kMessages[] = {
#define ZELMO_TEXT(name) {QLatin1StringView(#name), 0, false, true},
#define ZELMO_TEXT_NAMED(function, name) {QLatin1StringView(#name), 0, false, true},
#define ZELMO_TEXT_1(name, T1, p1) {QLatin1StringView(#name), 1, false, true},
#define ZELMO_TEXT_2(name, T1, p1, T2, p2) {QLatin1StringView(#name), 2, false, true},
#define ZELMO_TEXT_3(name, T1, p1, T2, p2, T3, p3) {QLatin1StringView(#name), 3, false, true},
#define ZELMO_PLURAL(name, count) {QLatin1StringView(#name), 1, true, true},
#define ZELMO_PLURAL_2(name, count, T2, p2) {QLatin1StringView(#name), 2, true, true},
#define ZELMO_TEXT_FIXED_ARG(name, value) {QLatin1StringView(#name), 1, false, true},
#define ZELMO_NO_ACCESSOR(name, arity) {QLatin1StringView(#name), arity, false, false},
#include "texts/intl/message_set.def"
#undef ZELMO_TEXT
#undef ZELMO_TEXT_NAMED
#undef ZELMO_TEXT_1
#undef ZELMO_TEXT_2
#undef ZELMO_TEXT_3
#undef ZELMO_PLURAL
#undef ZELMO_PLURAL_2
#undef ZELMO_TEXT_FIXED_ARG
#undef ZELMO_NO_ACCESSOR
};

// The two catalogue macros expand to nothing, so their messages are left out of this table.
// ZELMO_PLURAL_2(x, count, int, n) becomes {"x", 2, true, true}.
constexpr MessageInfo kExtraMessages[] = {
#define ZELMO_TEXT(name) {QLatin1StringView(#name), 0, false, true},
#define ZELMO_TEXT_1(name, T1, p1) {QLatin1StringView(#name), 1, false, true},
#define ZELMO_PLURAL(name, count) {QLatin1StringView(#name), 1, true, true},
#define ZELMO_PLURAL_2(name, count, T2, p2) {QLatin1StringView(#name), 2, true, true},
#define ZELMO_CATALOGUE_TEXT(name)
#define ZELMO_CATALOGUE_TEXT_1(name, T1, p1)
#include "texts/intl/extra_message_set.def"
#undef ZELMO_TEXT
#undef ZELMO_TEXT_1
#undef ZELMO_PLURAL
#undef ZELMO_PLURAL_2
#undef ZELMO_CATALOGUE_TEXT
#undef ZELMO_CATALOGUE_TEXT_1
};
// clang-format on

const MessageInfo* findIn(std::span<const MessageInfo> set, QStringView name)
{
    // A linear, case-sensitive search; the first match wins.
    for (const MessageInfo& info : set) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

}  // namespace

std::span<const MessageInfo> messageSet()
{
    return kMessages;
}

const MessageInfo* findMessageInfo(QStringView name)
{
    // Built on the first call; C++ makes this initialization safe across threads. For a repeated
    // name, insert keeps the last entry, unlike findIn.
    static const QHash<QString, const MessageInfo*> byName = [] {
        QHash<QString, const MessageInfo*> out;
        out.reserve(std::size(kMessages));
        for (const MessageInfo& info : kMessages)
            out.insert(QString(info.name), &info);
        return out;
    }();
    return byName.value(name.toString(), nullptr);
}

std::span<const MessageInfo> extraMessageSet()
{
    return kExtraMessages;
}

const MessageInfo* findExtraMessageInfo(QStringView name)
{
    return findIn(kExtraMessages, name);
}

}  // namespace zelmo::intl
