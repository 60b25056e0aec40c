/*
 * Runs "sound info", "sound decode" and "sound mix" with the engine's own sound code. info prints
 * what a WAVE file declares (format, data place and size, fact, cues) and then what the engine's
 * PCM decoder makes of it. decode pulls the decoder's output into a plain PCM WAVE. mix parses a
 * timed script, then drives the engine's device, music and sound-effect managers in 10 ms steps
 * against a pulled output and a manual clock, and writes 44100 Hz 16-bit stereo. Input files are
 * read whole and served from memory streams.
 */
#include "tools/vesk-data/SoundTool.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskRootJob.h"
#include "platform/Cp932.h"
#include "platform/null/ManualClock.h"
#include "platform/null/PulledSound.h"
#include "sound/IGMusicMng.h"
#include "sound/IGSeMng.h"
#include "sound/VeskPcmDecorder.h"
#include "sound/VeskPcmDevice.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace {

using Fail = std::function<void(const std::string&, int)>;

// The longest mix a script may ask for.
constexpr int64_t kMaxMixMs = 3600 * 1000;

// The size is capped at UINT32_MAX bytes, because MemoryStream passes the length as a 32-bit
// count.
std::vector<uint8_t> ReadHostFile(const std::string& path, const Fail& fail)
{
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    const HostFileRead read = ReadHostFileBytes(std::filesystem::path(path), UINT32_MAX, &bytes, &size);
    if (read == HostFileRead::TooLarge)
        fail(path + " is too large (" + std::to_string(size) + " bytes)", 1);
    if (read != HostFileRead::Read)
        fail("cannot open " + path, 1);
    return bytes;
}

// Copies the bytes into a memory stream set back to its start; no bytes give an empty stream.
ref_ptr<IGStream> MemoryStream(const std::vector<uint8_t>& bytes)
{
    ref_ptr<VeskMemStream> stream(new VeskMemStream);
    if (!bytes.empty())
        stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream->Seek(0);
    return ref_ptr<IGStream>(stream);
}

void Put16(std::string& b, uint32_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Writes a fixed 44-byte header. 36 + data size covers "WAVE", the 24-byte fmt chunk and the
// 8-byte data header, and fmt is always 16 bytes, so cbSize is not written.
void WriteWave(const std::string& path, const WAVEFORMATEX& f, const std::string& data, const Fail& fail)
{
    std::string file = "RIFF";
    Put32(file, uint32_t(36 + data.size()));
    file += "WAVEfmt ";
    Put32(file, 16);
    Put16(file, f.wFormatTag);
    Put16(file, f.nChannels);
    Put32(file, f.nSamplesPerSec);
    Put32(file, f.nAvgBytesPerSec);
    Put16(file, f.nBlockAlign);
    Put16(file, f.wBitsPerSample);
    file += "data";
    Put32(file, uint32_t(data.size()));
    file += data;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    out.close();
    if (!out)
        fail("cannot write " + path, 1);
}

ref_ptr<VeskPcmDecorder> OpenDecoder(const std::vector<uint8_t>& bytes, const std::string& path, const Fail& fail)
{
    ref_ptr<VeskPcmDecorder> decoder(new VeskPcmDecorder);
    ref_ptr<IGStream> stream = MemoryStream(bytes);
    // A negative Open result means the decoder cannot read the file.
    if (decoder->Open(stream.Get()) < 0)
        fail(path + ": not a WAVE file this engine can decode", 1);
    return decoder;
}

int Info(const std::string& path, std::ostream& out, const Fail& fail)
{
    const std::vector<uint8_t> bytes = ReadHostFile(path, fail);
    ref_ptr<VeskWavStream> wav(new VeskWavStream);
    ref_ptr<IGStream> stream = MemoryStream(bytes);
    // Parse's result is not checked; only a format record is required, so a file the parser stops
    // early on can still be described.
    wav->Parse(stream.Get());
    const WAVEFORMATEX* f = wav->GetFormat();
    if (f == nullptr)
        fail(path + ": no WAVE format record", 1);
    out << "format " << f->wFormatTag << ' ' << f->nChannels << ' ' << f->nSamplesPerSec << ' '
        << f->nAvgBytesPerSec << ' ' << f->nBlockAlign << ' ' << f->wBitsPerSample << '\n';
    if (f->wFormatTag == WAVE_FORMAT_IMA_ADPCM)
        out << "samples-per-block " << wav->GetSamplesPerBlock() << '\n';
    out << "data " << wav->GetDataOffset() << ' ' << wav->GetSize() << '\n';
    if (wav->HasFact())
        out << "fact " << wav->GetFactCount() << '\n';
    for (const auto& [name, position] : wav->GetCues())
        out << "cue " << Cp932ToUtf8(name) << ' ' << position << '\n';
    // The second half reads the same bytes again through the decoder, so a file can show its
    // header and still fail here.
    ref_ptr<VeskPcmDecorder> decoder = OpenDecoder(bytes, path, fail);
    const WAVEFORMATEX* o = decoder->GetFormat();
    out << "output " << o->nChannels << ' ' << o->nSamplesPerSec << ' ' << o->wBitsPerSample << '\n';
    out << "length " << decoder->GetLength() << '\n';
    return 0;
}

int Decode(const std::string& in, const std::string& outPath, const Fail& fail)
{
    ref_ptr<VeskPcmDecorder> decoder = OpenDecoder(ReadHostFile(in, fail), in, fail);
    std::string data;
    std::vector<char> block(65536);
    for (;;) {
        // A read shorter than the 64 KiB block ends the loop.
        const uint32_t got = decoder->Read(block.data(), uint32_t(block.size()));
        data.append(block.data(), got);
        if (got < block.size())
            break;
        // This keeps the data plus the 44-byte header within the 32-bit sizes WriteWave writes,
        // even after one more full block.
        if (data.size() > 0xFFFFFFFFu - 44 - block.size())
            fail(in + ": decodes to more than a WAVE file holds", 1);
    }
    WriteWave(outPath, *decoder->GetFormat(), data, fail);
    return 0;
}

// ms is the script time, and line is the source line, used in error messages.
struct Command {
    int64_t ms = 0;
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

// The whole argument must be a signed integer in int32 range. stoll throws on no digits or
// overflow, and both count as no number read, as does a tail such as "12x".
int64_t Number(const Command& c, size_t i, const Fail& fail)
{
    const std::string& text = c.args[i];
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < INT32_MIN || value > INT32_MAX)
        fail("line " + std::to_string(c.line) + ": not a number: " + text, 1);
    return value;
}

// Each line is "TIME VERB ARGS...", with '#' starting a comment and blank lines skipped. Times
// must be non-negative and never go back, and equal times keep file order. Every verb has a fixed
// argument count, "end" must come last, and its time is at most one hour.
std::vector<Command> ParseScript(const std::string& path, const Fail& fail)
{
    const std::vector<uint8_t> bytes = ReadHostFile(path, fail);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    static const std::map<std::string, size_t> kArity = {
        {"master", 1},       {"music", 5},  {"music-stop", 1}, {"music-volume", 1}, {"music-subvolume", 1},
        {"register", 3},     {"play", 1},   {"se", 3},         {"se-volume", 2},    {"se-pan", 2},
        {"se-stop", 1},      {"se-master", 1}, {"end", 0},
    };
    std::vector<Command> commands;
    std::string text;
    int line = 0;
    int64_t last = 0;
    bool ended = false;
    while (std::getline(in, text)) {
        ++line;
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::string time;
        if (!(words >> time))
            continue;
        Command c;
        c.line = line;
        // Number reads from args, so the time is put in args[0] for a moment to reuse its checks
        // and line-numbered message.
        c.args.push_back(time);
        c.ms = Number(c, 0, fail);
        c.args.clear();
        if (!(words >> c.verb))
            fail("line " + std::to_string(line) + ": no command", 1);
        for (std::string w; words >> w;)
            c.args.push_back(w);
        const auto arity = kArity.find(c.verb);
        if (arity == kArity.end())
            fail("line " + std::to_string(line) + ": unknown command " + c.verb, 1);
        if (c.args.size() != arity->second)
            fail("line " + std::to_string(line) + ": " + c.verb + " takes " + std::to_string(arity->second) +
                     " arguments",
                 1);
        if (c.ms < last || c.ms < 0)
            fail("line " + std::to_string(line) + ": time goes back", 1);
        if (ended)
            fail("line " + std::to_string(line) + ": command after end", 1);
        last = c.ms;
        ended = c.verb == "end";
        commands.push_back(c);
    }
    if (!ended)
        fail(path + ": no end", 1);
    // ended is true, so there is at least one command and back() is the "end" line.
    if (commands.back().ms > kMaxMixMs)
        fail(path + ": longer than an hour", 1);
    return commands;
}

// Makes the PCM device and both managers through the class factory and starts the device before
// binding the managers to it. The destructor stops them the other way round, managers first.
// m_names maps the names given in "se" commands to play ids.
class Mixer {
public:
    explicit Mixer(const Fail& fail) : m_fail(fail)
    {
        CreateInstance(CLSID_VeskPcmDevice, &m_device);
        CreateInstance(CLSID_VeskSeMng, &m_se);
        CreateInstance(CLSID_VeskMusicMng, &m_music);
        if (!m_device.IsValid() || !m_se.IsValid() || !m_music.IsValid() || m_device->Init(nullptr) < 0)
            fail("cannot start the sound device", 1);
        m_music->Init(m_device.Get());
        m_se->Init(m_device.Get());
    }
    ~Mixer()
    {
        m_music->Uninit();
        m_se->Uninit();
        m_device->Uninit();
    }

    void Run(const Command& c)
    {
        auto n = [&](size_t i) { return int32_t(Number(c, i, m_fail)); };
        // Script paths are converted to CP932 before the managers see them.
        auto path = [&](size_t i) { return SystemNameToCp932(c.args[i]); };
        const std::string& v = c.verb;
        if (v == "master") {
            m_device->SetVolume(n(0));
        } else if (v == "music") {
            const std::string p = path(0);
            // Arguments are the file, a loop flag (any non-zero), then three numbers passed on as
            // written.
            m_music->PlayFile(p.c_str(), n(1) != 0, n(2), n(3), n(4));
        } else if (v == "music-stop") {
            m_music->Stop(n(0));
        } else if (v == "music-volume") {
            m_music->SetVolume(n(0));
        } else if (v == "music-subvolume") {
            m_music->SetSubVolume(n(0));
        } else if (v == "register") {
            const std::string p = path(1);
            m_se->Register(n(0), p.c_str(), n(2));
        } else if (v == "play") {
            m_se->Play(n(0), false, nullptr);
        } else if (v == "se") {
            const std::string p = path(1);
            int32_t id = -1;
            m_se->PlayFile(p.c_str(), n(2) != 0, &id);
            // The name in args[0] is bound to the new play's id, and a reused name points to the
            // newer play. se-volume, se-pan and se-stop look the name up, and an unknown name
            // gives -1.
            m_names[c.args[0]] = id;
        } else if (v == "se-volume") {
            m_se->SetPlayVolume(Id(c), n(1));
        } else if (v == "se-pan") {
            m_se->SetPlayPan(Id(c), n(1));
        } else if (v == "se-stop") {
            m_se->Stop(Id(c));
        } else if (v == "se-master") {
            m_se->SetVolume(n(0));
        }
    }

    // One 10 ms step: both managers are updated, the root job gets a frame update when ms is a
    // multiple of 50 (0, 50, 100...), and 441 stereo frames are pulled, 882 samples or 1764 bytes.
    void Step(int64_t ms, std::string& data)
    {
        m_se->Update();
        m_music->Update();
        if (ms % 50 == 0) {
            if (VeskRootJob* root = m_device->GetRootJob())
                root->UpdateFrame();
        }
        int16_t frames[441 * 2];
        PullSoundFrames(frames, 441);
        for (int16_t s : frames)
            Put16(data, uint16_t(s));
    }

private:
    int32_t Id(const Command& c)
    {
        const auto it = m_names.find(c.args[0]);
        return it == m_names.end() ? -1 : it->second;
    }

    Fail m_fail;
    ref_ptr<IGPcmDevice> m_device;
    ref_ptr<IGSeMng> m_se;
    ref_ptr<IGMusicMng> m_music;
    std::map<std::string, int32_t> m_names;
};

// Game paths are found from the script's folder; the current folder is
// put back afterwards.
class FolderChange {
public:
    // Relative paths in the script are then read from the script's folder. The destructor ignores
    // any error in restoring the old folder.
    explicit FolderChange(const std::filesystem::path& to) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~FolderChange()
    {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
    }

private:
    std::filesystem::path m_previous;
};

int Mix(const std::string& scriptPath, const std::string& outPath, const Fail& fail)
{
    const std::vector<Command> commands = ParseScript(scriptPath, fail);
    // The output path is made absolute before the folder change, so a relative OUT stays relative
    // to the caller's folder.
    const std::filesystem::path out = std::filesystem::absolute(std::filesystem::path(outPath));
    std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(scriptPath)).parent_path();
    std::string data;
    {
        ScopedSoundOutput output(SoundOutput::Pulled);
        ScopedManualClock clock(1'000'000'000);
        FolderChange change(folder);
        Mixer mixer(fail);
        const int64_t end = commands.back().ms;
        size_t next = 0;
        // Commands at or before t run before that step's audio, so one at 25 ms starts at t = 30.
        // "end" only sets the length: end at 1000 ms gives 100 steps, or 176400 bytes.
        for (int64_t t = 0; t < end; t += 10) {
            while (next < commands.size() && commands[next].ms <= t && commands[next].verb != "end")
                mixer.Run(commands[next++]);
            mixer.Step(t, data);
            clock.clock().AdvanceMilliseconds(10);
        }
    }
    // This matches what Step collects: 2 channels, 44100 Hz, 16 bits, 4-byte frames.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    WriteWave(out.string(), f, data, fail);
    return 0;
}

} // namespace

int RunSoundTool(const std::vector<std::string>& a, std::ostream& out, const Fail& fail)
{
    // The factory rows are registered before dispatch; a[0] is "sound", and each command needs its
    // exact argument count.
    AddSoundFactoryRows();
    RegisterEngineFactories();
    if (a.size() == 3 && a[1] == "info")
        return Info(a[2], out, fail);
    if (a.size() == 4 && a[1] == "decode")
        return Decode(a[2], a[3], fail);
    if (a.size() == 4 && a[1] == "mix")
        return Mix(a[2], a[3], fail);
    fail("usage: vesk-data sound info FILE | decode IN OUT | mix SCRIPT OUT", 2);
    return 2;
}
