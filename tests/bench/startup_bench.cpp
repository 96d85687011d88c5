// Start-up cost of reading the setup: TSR.ini, the model setup files and the
// language file, as LoadSetupFile reads them at every start. Each iteration
// dates the files anew, so every file is parsed again as in a fresh run.
// BM_LoadSetup_Shipped: the shipped files; BM_LoadSetup_Large: with a 2 MB
// model setup file.

#include "app/SetupTables.h"
#include "support/InstallFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace tsr {
namespace {

void Redate(const test::InstallFixture& install, std::int64_t step) {
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) +
                      std::chrono::microseconds(step);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install.folder())) {
        if (entry.is_regular_file()) {
            std::filesystem::last_write_time(entry.path(), when);
        }
    }
}

void LoadSetup(benchmark::State& state, bool large) {
    test::InstallFixture install;
    if (large) {
        std::string filler = "\n[Filler]\n";
        for (int i = 0; filler.size() < 2u * 1024 * 1024; ++i) {
            filler += "Key" + std::to_string(i) + "=some value that a large model file holds\n";
        }
        install.write("models/ZR520.ini", test::ReadFile(install / "models/ZR520.ini") + filler);
    }
    std::int64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Redate(install, ++step);
        state.ResumeTiming();
        PrintSettings settings;
        SetupTexts texts;
        benchmark::DoNotOptimize(LoadSetupFile(ReadSetupFile(), LocaleNames{}, settings, texts));
    }
}

void BM_LoadSetup_Shipped(benchmark::State& state) {
    LoadSetup(state, false);
}
void BM_LoadSetup_Large(benchmark::State& state) {
    LoadSetup(state, true);
}
BENCHMARK(BM_LoadSetup_Shipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSetup_Large)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tsr
