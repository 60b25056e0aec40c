// vesk-e2e-check: judges one end-to-end case after vesk-game-driver ran it.
//
//   vesk-e2e-check CASE_DIR OUT_DIR STAGE_DIR
//
// OUT_DIR holds the driver's output (stdout.txt, the captures NAME.png and
// mix.wav); STAGE_DIR is the demo build's loose stage. CASE_DIR/expected.txt
// lists, a line each ('#' starts a comment line):
//   LINE                  a line the driver printed; the lines must come in
//                         this order (other lines may come between them)
//   %never PREFIX         no printed line starts with PREFIX
//   %loud FROM TO [RMS]   the mix is loud between FROM and TO ms (with RMS:
//                         its level there is at least RMS, e.g. a sound
//                         heard over a steady one)
//   %quiet FROM TO        the mix is not loud there (music turned down may
//                         still murmur)
//   %silent FROM TO       the mix is silent there
//   %unlike NAME RECIPE   the capture NAME differs from the painted recipe
//                         (a file of CASE_DIR) in more than a tenth of its
//                         pixels: a transition's middle is neither scene
//   %like NAME RECIPE     the capture NAME matches the painted recipe, as a
//                         NAME.paint would (for captures sharing a recipe)
//   %count N PREFIX       exactly N printed lines start with PREFIX
//   %file PATH<TAB>CHECK  a file the game left in OUT_DIR (its home and
//                         user folders): exists, size>N, line TEXT or
//                         equals FILE (tests/e2e/FileCheck.h); RunCase.sh
//                         copies the files of the game's working folder
//                         (the script check's report) to OUT_DIR/title/
// and each CASE_DIR/NAME.paint is a reference-painter recipe the capture
// NAME.png must match. With VESK_FRAME_DUMP set, each differing capture's
// painted picture and difference map are written there (and each file
// unlike its "equals" text, in UTF-8).
// Exit 0 when all holds, 1 when something does not (each reason printed),
// 2 for a bad command line or case.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/FileCheck.h"
#include "tests/e2e/ReferencePainter.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& file, bool* ok)
{
    std::ifstream in(file);
    *ok = bool(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The driver's mix: 16-bit stereo PCM; frames as (left + right) / 2.
bool ReadMix(const fs::path& file, std::vector<int16_t>* samples, uint32_t* rate)
{
    std::ifstream in(file, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return false;
    auto u32 = [&b](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    uint16_t channels = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (size > b.size() - at - 8)
            return false;
        if (id == "fmt " && size >= 16) {
            channels = uint16_t(uint8_t(b[at + 10]) | uint8_t(b[at + 11]) << 8);
            *rate = u32(at + 12);
        } else if (id == "data" && channels > 0) {
            for (size_t i = at + 8; i + 2 * channels <= at + 8 + size; i += 2 * channels) {
                int sum = 0;
                for (uint16_t c = 0; c < channels; ++c)
                    sum += int16_t(uint16_t(uint8_t(b[i + 2 * c]) | uint8_t(b[i + 2 * c + 1]) << 8));
                samples->push_back(int16_t(sum / channels));
            }
            return *rate > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: vesk-e2e-check CASE_DIR OUT_DIR STAGE_DIR\n");
        return 2;
    }
    const fs::path caseDir = argv[1], outDir = argv[2], stage = argv[3];
    bool ok = false;
    const std::vector<std::string> expected = ReadLines(caseDir / "expected.txt", &ok);
    if (!ok) {
        std::fprintf(stderr, "no %s\n", (caseDir / "expected.txt").c_str());
        return 2;
    }
    const std::vector<std::string> printed = ReadLines(outDir / "stdout.txt", &ok);
    int failures = 0;
    const auto fail = [&failures](const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        ++failures;
    };
    if (!ok)
        fail("no driver output");

    const char* dump = std::getenv("VESK_FRAME_DUMP");
    // The capture NAME against a recipe: false only for a bad recipe.
    const auto matches = [&](const std::string& name, const fs::path& recipe) {
        RgbaPicture frame;
        std::string why;
        if (!ReadPngFile(outDir / (name + ".png"), &frame, &why)) {
            fail("capture " + name + ": " + why);
            return true;
        }
        ReferencePainter painter(frame.width, frame.height, stage);
        if (!painter.Paint(recipe, &why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return false;
        }
        const ReferencePainter::Result r = painter.Compare(frame);
        if (r.differing > 0)
            fail("capture " + name + ": " + std::to_string(r.differing) + " of " + std::to_string(r.compared) +
                 " pixels differ, first at " + std::to_string(r.firstX) + "," + std::to_string(r.firstY));
        for (const std::string& area : r.blankTextAreas)
            fail("capture " + name + ": no text in " + area);
        if (dump != nullptr && *dump != '\0' && (r.differing > 0 || !r.blankTextAreas.empty())) {
            std::error_code ec;
            fs::create_directories(dump, ec);
            const std::string base = caseDir.filename().string() + "-" + name;
            WritePngFile(fs::path(dump) / (base + ".want.png"), painter.Picture());
            WritePngFile(fs::path(dump) / (base + ".diff.png"), painter.DiffPicture(frame));
            fs::copy_file(outDir / (name + ".png"), fs::path(dump) / (base + ".got.png"),
                          fs::copy_options::overwrite_existing, ec);
        }
        return true;
    };

    std::vector<int16_t> mix;
    uint32_t rate = 0;
    bool mixRead = false;
    size_t next = 0;
    for (size_t n = 0; n < expected.size(); ++n) {
        const std::string& line = expected[n];
        const std::string where = "expected.txt:" + std::to_string(n + 1) + ": ";
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("%never ", 0) == 0) {
            const std::string prefix = line.substr(7);
            for (const std::string& p : printed)
                if (p.rfind(prefix, 0) == 0)
                    fail(where + "printed: " + p);
            continue;
        }
        if (line.rfind("%loud ", 0) == 0 || line.rfind("%quiet ", 0) == 0 || line.rfind("%silent ", 0) == 0) {
            std::istringstream words(line);
            std::string verb;
            long from = -1, to = -1, level = 200;
            bool bad = !(words >> verb >> from >> to) || from < 0 || to <= from;
            if (std::string extra; !bad && words >> extra) {
                char* end = nullptr;
                level = std::strtol(extra.c_str(), &end, 10);
                bad = verb != "%loud" || *end != '\0' || level < 200 || bool(words >> extra);
            }
            if (bad) {
                std::fprintf(stderr, "%sbad sound window\n", where.c_str());
                return 2;
            }
            if (!mixRead) {
                mixRead = true;
                if (!ReadMix(outDir / "mix.wav", &mix, &rate))
                    fail("mix.wav is not readable");
            }
            const size_t a = size_t(from) * rate / 1000, b = std::min(mix.size(), size_t(to) * rate / 1000);
            double energy = 0;
            int peak = 0;
            for (size_t i = a; i < b; ++i) {
                energy += double(mix[i]) * mix[i];
                peak = std::max(peak, std::abs(int(mix[i])));
            }
            const double rms = b > a ? std::sqrt(energy / double(b - a)) : 0;
            // Loud: an audible level (about -44 dB); silent: nothing above
            // the last bits of rounding.
            if (verb == "%loud" && (b <= a || rms < double(level)))
                fail(where + "the mix is not loud (rms " + std::to_string(int(rms)) + ")");
            if (verb == "%quiet" && (b <= a || rms >= 200))
                fail(where + "the mix is not quiet (rms " + std::to_string(int(rms)) + ")");
            if (verb == "%silent" && (b <= a || peak > 4))
                fail(where + "the mix is not silent (peak " + std::to_string(peak) + ")");
            continue;
        }
        if (line.rfind("%like ", 0) == 0) {
            std::istringstream words(line.substr(6));
            std::string name, recipe;
            if (!(words >> name >> recipe) || recipe.find('/') != std::string::npos) {
                std::fprintf(stderr, "%sbad %%like line\n", where.c_str());
                return 2;
            }
            if (!matches(name, caseDir / recipe))
                return 2;
            continue;
        }
        if (line.rfind("%unlike ", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::string name, recipe;
            if (!(words >> name >> recipe) || recipe.find('/') != std::string::npos) {
                std::fprintf(stderr, "%sbad %%unlike line\n", where.c_str());
                return 2;
            }
            RgbaPicture frame;
            std::string why;
            if (!ReadPngFile(outDir / (name + ".png"), &frame, &why)) {
                fail(where + "capture " + name + ": " + why);
                continue;
            }
            ReferencePainter painter(frame.width, frame.height, stage);
            if (!painter.Paint(caseDir / recipe, &why)) {
                std::fprintf(stderr, "%s\n", why.c_str());
                return 2;
            }
            const ReferencePainter::Result r = painter.Compare(frame);
            if (r.differing * 10 <= r.compared)
                fail(where + "capture " + name + " is too like " + recipe + " (" + std::to_string(r.differing) +
                     " of " + std::to_string(r.compared) + " pixels differ)");
            continue;
        }
        if (line.rfind("%count ", 0) == 0) {
            const size_t space = line.find(' ', 7);
            const std::string number = line.substr(7, space == std::string::npos ? std::string::npos : space - 7);
            if (space == std::string::npos || number.empty() || number.size() > 6 ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "%sa %%count line is N PREFIX\n", where.c_str());
                return 2;
            }
            const std::string prefix = line.substr(space + 1);
            const long want = std::strtol(number.c_str(), nullptr, 10);
            long seen = 0;
            for (const std::string& p : printed)
                if (p.rfind(prefix, 0) == 0)
                    ++seen;
            if (seen != want)
                fail(where + std::to_string(seen) + " printed lines start with \"" + prefix + "\", not " + number);
            continue;
        }
        if (line.rfind("%file ", 0) == 0) {
            std::string why;
            const fs::path dumpDir = dump != nullptr && *dump != '\0' ? fs::path(dump) : fs::path();
            const FileCheckResult r =
                CheckFile(outDir, line.substr(6), &why, caseDir, dumpDir, caseDir.filename().string() + "-");
            if (r == FileCheckResult::Bad) {
                std::fprintf(stderr, "%s%s\n", where.c_str(), why.c_str());
                return 2;
            }
            if (r == FileCheckResult::Fails)
                fail(where + why);
            continue;
        }
        if (line[0] == '%') {
            std::fprintf(stderr, "%sunknown directive\n", where.c_str());
            return 2;
        }
        while (next < printed.size() && printed[next] != line)
            ++next;
        if (next == printed.size()) {
            fail(where + "not printed (in this order): " + line);
            next = 0;
            continue;
        }
        ++next;
    }

    std::vector<fs::path> recipes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(caseDir, ec))
        if (entry.path().extension() == ".paint")
            recipes.push_back(entry.path());
    std::sort(recipes.begin(), recipes.end());
    for (const fs::path& recipe : recipes)
        if (!matches(recipe.stem().string(), recipe))
            return 2;
    if (failures == 0)
        std::printf("PASS\n");
    return failures == 0 ? 0 : 1;
}
