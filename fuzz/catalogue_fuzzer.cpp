// Catalogue data -> parseCatalogue. The parser never throws; every entry it keeps can be shown
// for any arguments, and a kept template shows each of its arguments exactly once.
#include "support/fuzz_support.h"

#include "texts/intl/messages_all.h"

#include <vector>

using namespace zelmo;
using namespace zelmo::intl;

namespace {

const QChar kMark(0xE000);  // private use: a marker no real template holds

QString marker(int i)
{
    return QString(kMark) + QString::number(i) + QString(kMark);
}

void showEntry(const QString& name, const MessageEntry& entry)
{
    if (entry.isPlural()) {
        for (const qint64 count : {0LL, 1LL, 2LL, 3LL, 5LL, 11LL, 21LL, 101LL, -1LL, 1'000'000LL}) {
            std::vector<MessageArg> args{count};
            for (int i = 1; i < entry.arity(); ++i)
                args.emplace_back(marker(i));
            (void)entry.evaluate(args);
        }
        return;
    }
    std::vector<MessageArg> args;
    args.reserve(entry.arity());
    for (int i = 0; i < entry.arity(); ++i)
        args.emplace_back(marker(i));
    const QString shown = entry.evaluate(args);
    if (entry.text().contains(kMark))
        return;
    for (int i = 0; i < entry.arity(); ++i)
        fuzz::check(shown.count(marker(i)) == 1, "a kept template does not show an argument exactly once",
                    name + QStringLiteral(": ") + entry.text());
    fuzz::check(shown.count(kMark) == 2 * qsizetype(entry.arity()),
                "a kept template shows an argument it does not have", name + QStringLiteral(": ") + entry.text());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the language, whose plural rules select the forms.
    const auto codes = catalogueCodes();
    const QString code = codes[data[0] % codes.size()].toString();
    const ParsedCatalogue parsed = parseCatalogue(code, fuzz::bytes(data + 1, size - 1));
    if (!parsed.catalogue)
        return 0;
    const QHash<QString, MessageEntry>& messages = parsed.catalogue->messages();
    for (auto it = messages.begin(); it != messages.end(); ++it)
        showEntry(it.key(), it.value());
    return 0;
}
