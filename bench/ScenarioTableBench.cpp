// Reading a 4 MB scenario script: VeskCsvRead::Load of the CSV text and of
// its BCS form, beside libcsv parsing the same CSV text (its callbacks only
// count the fields and rows, so libcsv does less than the reader, which
// also types the cells and builds the string pool). Bytes per second are of
// the CSV text in all three, so the figures compare directly.
#include <benchmark/benchmark.h>

#include <csv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "scenario/VeskCsvRead.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

namespace {

// A script of about 4 MB: numbered text rows with Shift-JIS texts, quoted
// texts with commas and doubled quotes, commands, labels and comments.
const std::string& ScriptText()
{
    static const std::string text = [] {
        std::mt19937 random(20261212);
        const char* kana[] = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6", "\x82\xA8", "\x8A\xBF", "\x8E\x9A",
                              "\x95\x5C", "\x81\x42", "\x81\x41"};
        std::string csv = "%line%,%seq%,%text%,%name%,%voice%,%effect%,%comment%\r\n";
        int line = 1;
        while (csv.size() < 4u * 1024 * 1024) {
            const unsigned kind = random() % 20;
            csv += std::to_string(line++) + ",";
            if (kind == 0) {
                csv += "@label" + std::to_string(line) + ",,,,,\r\n";
                continue;
            }
            if (kind == 1) {
                csv += "\"$go label" + std::to_string(line) + ", \"\"x\"\"\",,,,,\r\n";
                continue;
            }
            if (kind == 2) {
                csv += "#comment " + std::to_string(line) + ",,,,,\r\n";
                continue;
            }
            std::string words;
            const int length = 10 + int(random() % 40);
            for (int i = 0; i < length; ++i)
                words += kana[random() % 10];
            if (kind == 3)
                csv += ",\"" + words + ", \"\"quoted\"\"\",";
            else
                csv += "," + words + ",";
            csv += (kind % 2 ? "hero" : "") + std::string(",v") + std::to_string(line) +
                   ",<fade time=300>,\r\n";
        }
        return csv;
    }();
    return text;
}

const std::string& ScriptBinary()
{
    static const std::string bytes = [] {
        std::string text = ScriptText();
        ref_ptr<VeskMemStream> in(new VeskMemStream(text.data(), uint32_t(text.size())));
        VeskCsvRead table;
        table.Load(in.Get());
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        table.SaveBinary(out.Get());
        std::string binary(out->GetSize(), '\0');
        out->Seek(0);
        out->Read(binary.data(), uint32_t(binary.size()));
        return binary;
    }();
    return bytes;
}

void LoadTable(benchmark::State& state, const std::string& source)
{
    std::string bytes = source;
    for (auto _ : state) {
        ref_ptr<VeskMemStream> in(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        VeskCsvRead table;
        const bool loaded = table.Load(in.Get());
        benchmark::DoNotOptimize(loaded);
        if (!loaded || table.GetRowCount() < 1000)
            state.SkipWithError("the script did not load");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScriptText().size()));
}

void BM_VeskCsvRead_Csv(benchmark::State& state)
{
    LoadTable(state, ScriptText());
}

void BM_VeskCsvRead_Bcs(benchmark::State& state)
{
    LoadTable(state, ScriptBinary());
}

struct Counts {
    size_t fields = 0;
    size_t rows = 0;
};

void OnField(void*, size_t, void* data)
{
    ++static_cast<Counts*>(data)->fields;
}

void OnRow(int, void* data)
{
    ++static_cast<Counts*>(data)->rows;
}

void BM_libcsv_Csv(benchmark::State& state)
{
    const std::string& text = ScriptText();
    for (auto _ : state) {
        csv_parser parser;
        csv_init(&parser, 0);
        Counts counts;
        csv_parse(&parser, text.data(), text.size(), OnField, OnRow, &counts);
        csv_fini(&parser, OnField, OnRow, &counts);
        csv_free(&parser);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_VeskCsvRead_Csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VeskCsvRead_Bcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libcsv_Csv)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    GlobalErrorReporter.enabled = false;
    AddSecureFactoryRows();
    AddStorageFactoryRows();
    CreateInterfaceMng();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseInterfaceMng();
    return 0;
}
