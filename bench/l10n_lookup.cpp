// Cost of reading texts through AppLocalizations, as ratios to a bare hash lookup by name.
#include "support/timing_reporter.h"

#include "texts/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>

using namespace zelmo;

namespace {

void BM_BaselineHashLookup(benchmark::State& state)
{
    QHash<QString, QString> map;
    for (int i = 0; i < 675; ++i)
        map.insert(QStringLiteral("message%1").arg(i), QStringLiteral("text %1").arg(i));
    map.insert(QStringLiteral("aboutSection"), QStringLiteral("About"));
    for (auto _ : state)
        benchmark::DoNotOptimize(map.value(QStringLiteral("aboutSection")));
}
BENCHMARK(BM_BaselineHashLookup);

void BM_Getter(benchmark::State& state)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("en"));
    for (auto _ : state)
        benchmark::DoNotOptimize(l.aboutSection());
}
BENCHMARK(BM_Getter);

void BM_MethodTwoArguments(benchmark::State& state)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("en"));
    const QString user = QStringLiteral("Alice"), chat = QStringLiteral("Downtown");
    for (auto _ : state)
        benchmark::DoNotOptimize(l.notifBodyReplyInChat(user, chat));
}
BENCHMARK(BM_MethodTwoArguments);

void BM_Plural(benchmark::State& state)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("ru"));
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.membersCount(++n % 200));
}
BENCHMARK(BM_Plural);

// A locale without a catalogue after others were loaded: every read falls back to the English
// text (to the Russian one when the case runs alone and no language was loaded before it).
void BM_GetterFallback(benchmark::State& state)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("xx"));
    for (auto _ : state)
        benchmark::DoNotOptimize(l.aboutSection());
}
BENCHMARK(BM_GetterFallback);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare hash lookup by name (same run)\n");
    for (const char* name : {"BM_Getter", "BM_MethodTwoArguments", "BM_Plural", "BM_GetterFallback"})
        reporter.printRatio(name + 3, name, "BM_BaselineHashLookup");
    benchmark::Shutdown();
    return 0;
}
