/*
 * Builds the demo's output folder from the MANIFEST in the demo folder. ReadManifest checks every
 * tab-separated line before anything is made. Builder then makes each entry under
 * OUT/stage/ARCHIVE, keeping intermediate files under OUT/stage/sources. It uses the art and sound
 * recipes, CP932 text conversion, and runs the data tool given on the command line. After all
 * entries are made, each archive is packed to NAME.part and only then renamed over NAME, and
 * config.org is copied if there is one. RunDemoBuild checks the arguments and turns a
 * DemoBuildError into its message and exit status.
 */
#include "tools/demo-build/DemoBuild.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/RunProgram.h"
#include "tools/demo-build/ArtRecipe.h"
#include "tools/demo-build/DemoSource.h"
#include "tools/demo-build/SoundRecipe.h"

namespace fs = std::filesystem;

namespace {

// Wrong arguments give this text and exit status 2.
const char kUsage[] = "usage: vesk-demo-build DEMO_DIR OUT_DIR --data-tool PATH";

// The fixed seed every archive is packed with, so that builds repeat.
const char kArchiveSeed[] = "1";

// One MANIFEST line, split into the archive and the path inside it; line is kept for error
// messages.
struct Entry {
    int line = 0;
    std::string archive; // "data.qvd"
    std::string inner;   // "parts/frame/textframe.pgx"
    std::string maker;
    std::string source;
    std::string options;
};

// Needs at least one character before ".qvd", drawn only from ASCII letters, digits and
// underscore. "data.qvd" passes; "my-data.qvd" and ".qvd" fail.
bool IsArchiveName(const std::string& name)
{
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".qvd") != 0)
        return false;
    for (size_t i = 0; i + 4 < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// Every tab splits the line and empty fields are kept: "a\t\tb" gives three fields, and a line
// without tabs gives one.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The maker names that ReadManifest accepts; Make chooses its branch from the same names.
const std::set<std::string>& Makers()
{
    static const std::set<std::string> makers = {"png", "bmp", "pgx", "jpeg", "jgx", "amap", "pcm16",
                                                 "pcm8", "ima", "vorbis", "csv", "bcs", "text",
                                                 "stx"};
    return makers;
}

std::vector<Entry> ReadManifest(const fs::path& demoDir)
{
    const std::string file = "MANIFEST";
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(demoDir / file, file));
    std::vector<Entry> entries;
    std::map<std::string, int> seen; // lower-case archive path -> line: the archive ignores case
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = int(i + 1);
        if (lines[i].empty() || lines[i][0] == '#')
            continue;
        const std::vector<std::string> f = SplitTabs(lines[i]);
        // Three or four fields; a missing OPTIONS field reads as empty.
        if (f.size() < 3 || f.size() > 4)
            FailAt(file, line, "a line is ARCHIVE-PATH, MAKER, SOURCE and OPTIONS, separated by tabs");
        Entry e;
        e.line = line;
        const size_t slash = f[0].find('/');
        if (slash == std::string::npos || !IsArchiveName(f[0].substr(0, slash)))
            FailAt(file, line, "\"" + f[0] + "\" does not start with an archive name (NAME.qvd/)");
        e.archive = f[0].substr(0, slash);
        e.inner = f[0].substr(slash + 1);
        if (!IsConfinedPath(e.inner))
            FailAt(file, line, "\"" + f[0] + "\" is not a relative path inside the archive");
        // Only ASCII letters are folded, so "Data.qvd/A.png" and "data.qvd/a.png" clash.
        std::string key = f[0];
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (seen.count(key))
            FailAt(file, line, "\"" + f[0] + "\" is already made on line " + std::to_string(seen[key]));
        seen[key] = line;
        e.maker = f[1];
        if (!Makers().count(e.maker))
            FailAt(file, line, "unknown maker \"" + e.maker + "\"");
        e.source = f[2];
        // Called only for its check: a bad source path fails here, with the MANIFEST line, before
        // any entry is made.
        DemoSourcePath(demoDir, e.source, file, line);
        e.options = f.size() > 3 ? f[3] : "";
        entries.push_back(e);
    }
    // A MANIFEST made only of comments is refused.
    if (entries.empty())
        FailAt(file, 0, "no entries");
    return entries;
}

// UTF-8 to Shift-JIS, a line at a time, refusing what CP932 cannot hold.
// For CSV, a quoted cell may not run over a line end (the game reads a line
// per row) and line ends become CR LF.
std::string ToCp932Text(const std::string& text, const std::string& file, bool csv)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = int(i + 1);
        const std::string cp = Utf8ToCp932(lines[i]);
        // A round trip that changes the line means a character was lost or the input was not valid
        // UTF-8.
        if (Cp932ToUtf8(cp) != lines[i])
            FailAt(file, line, "a character that Shift-JIS lacks (or bytes that are not UTF-8)");
        if (csv) {
            bool quoted = false;
            // A doubled quote "" toggles twice, so escaped quotes inside a cell leave the state as
            // it was.
            for (char c : lines[i])
                if (c == '"')
                    quoted = !quoted;
            if (quoted)
                FailAt(file, line, "a quoted cell runs over the end of the line");
        }
        out += cp;
        // A final line end is written only if the source ended with one. Text keeps CR LF if any
        // CR LF appears in the source, and uses LF otherwise.
        if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n'))
            out += csv ? "\r\n" : (text.find("\r\n") != std::string::npos ? "\r\n" : "\n");
    }
    return out;
}

// Holds the demo folder, the output folder and the absolute path of the data tool. Run is the only
// entry point.
class Builder {
public:
    Builder(fs::path demo, fs::path out, std::string tool)
        : m_demo(std::move(demo)), m_out(std::move(out)), m_tool(std::move(tool))
    {
    }

    void Run()
    {
        const std::vector<Entry> entries = ReadManifest(m_demo);
        std::error_code ec;
        const fs::path stage = m_out / "stage";
        // Leftovers from an earlier build would otherwise be packed into the archives.
        fs::remove_all(stage, ec);
        if (ec)
            FailAt(stage.string(), 0, "cannot clear the stage folder");
        std::set<std::string> archives;
        for (const Entry& e : entries) {
            // Every entry is made before any archive is packed, so a failing entry stops the build
            // before any .part file is written.
            Make(e);
            archives.insert(e.archive);
        }
        // Every archive is packed beside its final name first, so a failure
        // leaves the previous build's archives as they were.
        for (const std::string& name : archives) {
            const fs::path part = m_out / (name + ".part");
            Tool({"--seed", kArchiveSeed, "archive", "pack", part.string(), (stage / name).string()}, "", "",
                 name, 0);
        }
        for (const std::string& name : archives) {
            fs::rename(m_out / (name + ".part"), m_out / name, ec);
            if (ec)
                FailAt((m_out / name).string(), 0, "cannot replace");
        }
        // Copied only when present; an error from is_regular_file counts as absent.
        if (fs::is_regular_file(m_demo / "config.org", ec))
            WriteFileAtomically(m_out / "config.org", ReadWholeFile(m_demo / "config.org", "config.org"));
    }

private:
    // The tool path becomes the first argument. input and output are passed through to RunProgram,
    // and an empty string means none. The command in an error message leaves out the tool path.
    void Tool(std::vector<std::string> args, const std::string& input, const std::string& output,
              const std::string& file, int line)
    {
        args.insert(args.begin(), m_tool);
        std::string why;
        const int status = RunProgram(args, input, output, &why);
        if (status != 0) {
            std::string command;
            for (size_t i = 1; i < args.size(); ++i)
                command += (i > 1 ? " " : "") + args[i];
            FailAt(file, line, why.empty() ? "vesk-data failed (" + std::to_string(status) + "): " + command : why);
        }
    }

    void Make(const Entry& e)
    {
        // The archive's tree inside the stage. sourceDir mirrors it under stage/sources to hold
        // intermediate files that are not packed.
        const fs::path target = m_out / "stage" / e.archive / fs::path(e.inner);
        const fs::path sourceDir = m_out / "stage" / "sources" / e.archive / fs::path(e.inner).parent_path();
        const std::string stem = fs::path(e.inner).filename().string();
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        fs::create_directories(sourceDir, ec);
        const std::string& m = e.maker;
        if (m == "png" || m == "bmp" || m == "pgx" || m == "jpeg" || m == "jgx" || m == "amap") {
            const ArtCanvas canvas = PaintArtRecipe(m_demo, e.source);
            // A png or bmp entry with a description is refused before anything is written for it.
            if ((m == "png" || m == "bmp") && !canvas.infoJson.empty())
                FailAt(e.source, 0, "only a PGX picture keeps a description (pattern, layer, part, zoom)");
            if (m == "bmp") {
                WriteFileAtomically(target, ArtToBmp(canvas));
                return;
            }
            const std::string png = ArtToPng(canvas, e.source);
            if (m == "png") {
                WriteFileAtomically(target, png);
                return;
            }
            // pgx, jpeg, jgx and amap are encoded by the tool from a PNG of the painted canvas.
            const fs::path made = sourceDir / (stem + ".png");
            WriteFileAtomically(made, png);
            std::vector<std::string> args = {"image", "encode"};
            if (!canvas.infoJson.empty()) {
                // Reached by jpeg, jgx and amap entries that carry a description.
                if (m != "pgx")
                    FailAt(e.source, 0, "only a PGX picture keeps a description (pattern, layer, part, zoom)");
                const fs::path json = sourceDir / (stem + ".info.json");
                const fs::path cdb = sourceDir / (stem + ".info");
                WriteFileAtomically(json, canvas.infoJson);
                Tool({"cdb", "build", json.string(), cdb.string()}, "", "", e.source, 0);
                args.insert(args.end(), {"--buffer", "info=" + cdb.string()});
            }
            std::string options = e.options;
            // The slow method is added only when the options do not already mention "<jpeg".
            if ((m == "jpeg" || m == "jgx") && options.find("<jpeg") == std::string::npos)
                options += "<jpeg method=slow>";
            if (!options.empty())
                args.insert(args.end(), {"--options", options});
            args.insert(args.end(), {m, made.string(), target.string()});
            Tool(args, "", "", "MANIFEST", e.line);
            // What the game will show of a lossy picture, for the checks'
            // reference painter.
            if (m == "jpeg" || m == "jgx")
                Tool({"image", "decode", target.string(), (sourceDir / (stem + ".decoded.png")).string()}, "", "",
                     "MANIFEST", e.line);
        } else if (m == "pcm16" || m == "pcm8" || m == "ima" || m == "vorbis") {
            const SoundRecipeResult sound = MakeSoundRecipe(m_demo, e.source);
            const fs::path made = sourceDir / (stem + ".src.wav");
            WriteFileAtomically(made, SoundToWav(sound));
            std::vector<std::string> args = {"sound", "encode", m, made.string(), target.string()};
            // A negative loop means the sound has no loop point.
            if (sound.loop >= 0)
                args.insert(args.end(), {"--loop", std::to_string(sound.loop)});
            for (const std::string& word : SplitWords(e.options))
                args.push_back(word);
            Tool(args, "", "", "MANIFEST", e.line);
        } else if (m == "stx") {
            MakeStx(e, target, sourceDir, stem);
        } else if (m == "csv" || m == "bcs") {
            const std::string text = ToCp932Text(
                ReadWholeFile(DemoSourcePath(m_demo, e.source, "MANIFEST", e.line), e.source), e.source, true);
            if (m == "csv") {
                WriteFileAtomically(target, text);
                return;
            }
            const fs::path made = sourceDir / (stem + ".csv");
            WriteFileAtomically(made, text);
            // The encoder writes beside the target and the result is renamed, so a failed encode
            // leaves no partial .bcs at the target.
            const fs::path part = target.string() + ".part";
            Tool({"bcs", "encode"}, made.string(), part.string(), "MANIFEST", e.line);
            fs::rename(part, target, ec);
            if (ec)
                FailAt(target.string(), 0, "cannot replace");
        } else {
            // Only the "text" maker reaches this branch: CP932 conversion without the CSV quote
            // rule.
            WriteFileAtomically(target, ToCp932Text(ReadWholeFile(DemoSourcePath(m_demo, e.source, "MANIFEST", e.line),
                                                                   e.source),
                                                    e.source, false));
        }
    }

    // A character file: the source is its info.json ("cdb build" shape); each
    // picture recipe beside it (*.art, not in sub-folders) is painted as a
    // layer file of the same stem (.png). The layers, the tree and what
    // "stx info" reads back stay in the stage for the checks' painter.
    void MakeStx(const Entry& e, const fs::path& target, const fs::path& sourceDir, const std::string& stem)
    {
        const fs::path json = DemoSourcePath(m_demo, e.source, "MANIFEST", e.line);
        const std::string folder = fs::path(e.source).parent_path().generic_string();
        const fs::path layers = sourceDir / (stem + ".layers");
        std::error_code ec;
        fs::remove_all(layers, ec);
        fs::create_directories(layers, ec);
        std::vector<std::string> recipes;
        // Only the folder that holds the JSON is listed; sub-folders and other extensions are
        // skipped.
        for (fs::directory_iterator it(json.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".art")
                recipes.push_back(it->path().filename().string());
        if (ec)
            FailAt(e.source, 0, "cannot read the folder of the character");
        // Sorting makes the layer order independent of how the system lists the folder.
        std::sort(recipes.begin(), recipes.end());
        for (const std::string& recipe : recipes) {
            // The recipe's name relative to the demo folder, as PaintArtRecipe expects.
            const std::string name = folder.empty() ? recipe : folder + "/" + recipe;
            DemoSourcePath(m_demo, name, e.source, 0);
            const ArtCanvas canvas = PaintArtRecipe(m_demo, name);
            if (!canvas.infoJson.empty())
                FailAt(name, 0, "a layer picture keeps no description (pattern, layer, part, zoom)");
            WriteFileAtomically(layers / (fs::path(recipe).stem().string() + ".png"), ArtToPng(canvas, name));
        }
        WriteFileAtomically(sourceDir / (stem + ".info.json"), ReadWholeFile(json, e.source));
        // The same fixed seed as the archives, so the packed character file repeats from build to
        // build.
        Tool({"--seed", kArchiveSeed, "stx", "pack", target.string(), json.string(), layers.string()}, "", "",
             e.source, 0);
        // The tool's output is written to the .info.txt file in the stage for the checks.
        Tool({"stx", "info", target.string()}, "", (sourceDir / (stem + ".info.txt")).string(), "MANIFEST", e.line);
    }

    fs::path m_demo;
    fs::path m_out;
    std::string m_tool;
};

} // namespace

// Expects DEMO_DIR OUT_DIR --data-tool PATH. Argument and folder problems return 2 before any work
// starts; a build failure returns the error's own status. The tool path is made absolute against
// the current folder before the build runs.
int RunDemoBuild(const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 4 || args[2] != "--data-tool") {
        err << kUsage << "\n";
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(args[0], ec)) {
        err << "vesk-demo-build: " << args[0] << ": not a folder\n";
        return 2;
    }
    if (!fs::is_regular_file(args[3], ec)) {
        err << "vesk-demo-build: " << args[3] << ": no such program\n";
        return 2;
    }
    fs::create_directories(args[1], ec);
    if (!fs::is_directory(args[1], ec)) {
        err << "vesk-demo-build: " << args[1] << ": cannot make the folder\n";
        return 2;
    }
    try {
        Builder(args[0], args[1], fs::absolute(args[3]).string()).Run();
    } catch (const DemoBuildError& e) {
        err << e.Text() << "\n";
        return e.status;
    }
    return 0;
}
