// Loading the base data and answering the destination pop-up per keystroke.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/CodePage.h"
#include "server/BaseData.h"

namespace {

using namespace orvik;

// 50 kinds, 5,000 destinations with Chinese names of two to five characters
// (the GBK range of common characters), and a served list per kind.
std::string MakeBaseText() {
    std::mt19937 random(42);
    auto chineseName = [&] {
        std::string name;
        int characters = 2 + static_cast<int>(random() % 4);
        for (int i = 0; i < characters; ++i) {
            name += static_cast<char>(0xB0 + random() % 40);
            name += static_cast<char>(0xA1 + random() % 90);
        }
        return name;
    };
    std::string text = "CD\nEMB\n";
    for (int k = 1; k <= 50; ++k)
        text += "K" + std::to_string(k) + "\tKind " + std::to_string(k) + "\n";
    text += "EME\n\nGPB\n";
    std::vector<std::string> names;
    for (int d = 1; d <= 5000; ++d) {
        std::string name = chineseName();
        names.push_back(name);
        text += std::to_string(d % 3) + " " + std::to_string(d % 7) + "\tC" + std::to_string(d) + "\tS" +
                std::to_string(d % 97) + "\t" + std::to_string(100000 + d * 7) + "\t" + name + "\tPlace " +
                std::to_string(d) + "\n";
    }
    text += "GPE\n\nEPB\n";
    for (int k = 1; k <= 50; ++k) {
        text += "K" + std::to_string(k) + "\n";
        for (int d = k; d < 5000; d += 3)
            text += names[static_cast<std::size_t>(d)] + "\t";
        text += "\n";
    }
    return text + "EPE\n\a";
}

void BM_LoadBaseData(benchmark::State& state) {
    std::string text = MakeBaseText();
    for (auto _ : state) {
        CBaseData data;
        data.LoadText(text, {});
        benchmark::DoNotOptimize(data.Destinations().Size());
    }
}
BENCHMARK(BM_LoadBaseData)->Unit(benchmark::kMillisecond);

// What the operator types, one keystroke at a time: code prefixes, postal
// codes, English words, Chinese prefixes and texts only the scan finds.
void BM_SuggestDestinations(benchmark::State& state) {
    CBaseData data;
    data.LoadText(MakeBaseText(), {});
    const CDestinationTable& table = data.Destinations();
    std::vector<std::string> typed = {"C", "C1", "C12", "C123", "1000", "10007", "Place 4", "place 49",
                                      std::string(table.At(10).chineseName.substr(0, 2)),
                                      std::string(table.At(10).chineseName.substr(0, 4)),
                                      std::string(table.At(99).chineseName.substr(2)), "zzz"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Suggest(typed[i]));
        i = (i + 1) % typed.size();
    }
}
BENCHMARK(BM_SuggestDestinations)->Unit(benchmark::kMicrosecond);

// The worst keystroke: nothing matches, every record is scanned.
void BM_SuggestDestinationsFullScan(benchmark::State& state) {
    CBaseData data;
    data.LoadText(MakeBaseText(), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(data.Destinations().Suggest("zzz"));
}
BENCHMARK(BM_SuggestDestinationsFullScan)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
