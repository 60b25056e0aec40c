// What the game costs while it waits, played as a person would: the game on
// the bundled demo title, in a virtual X server of its own (Xvfb, openbox,
// Mesa's software OpenGL), once with the OpenGL presenter and once with
// "-no3d". For each presenter, the medians of several runs of
//   title_cpu    CPU seconds per wall second (all the game's threads) at the
//                title once its fade has ended;
//   still_cpu    the same on the first page once its text is shown;
//   still_shown  pictures shown per second on that page (its wait cursor
//                pulses about ten times a second);
//   fade_fps     pictures shown per second during the cross fade from the
//                title to the first page;
//   text_fps     the same while the page's text fades in.
// A picture counts as shown when the X server reports the game's window
// damaged (XDamage), so the figures are the screen's, not the program's own
// account. Needs Xvfb, openbox and xdotool (scripts/install-deps.sh); the
// runs are skipped when one is missing. VESK_IDLEBENCH_GAME names another
// build's game (run over this build's demo) to measure it beside this one;
// VESK_IDLEBENCH_RUNS sets the number of runs (3).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#ifndef VESK_GAME
#error "VESK_GAME names the game program"
#endif
#ifndef VESK_DEMO_DIR
#error "VESK_DEMO_DIR names the built demo folder"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

bool HaveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts a program with extra environment entries; its process id, or -1.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    for (const std::string& e : env)
        putenv(const_cast<char*>(e.c_str()));
    if (!dir.empty() && chdir(dir.c_str()) != 0)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (!std::getenv("VESK_IDLEBENCH_VERBOSE"))
        dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// CPU seconds (user and system, every thread) a process has used.
double CpuSeconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The fields after the command name, which may hold spaces.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

struct Figures {
    double titleCpu = 0, stillCpu = 0, stillShown = 0, fadeFps = 0, textFps = 0;
};

// One virtual X server with a window manager, and the damage reports of
// one window on it.
class Screen
{
public:
    bool Open()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_xvfb = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x960x24", "-nolisten", "tcp"},
                       {}, "", fds[1]);
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        const Clock::time_point give = Clock::now() + std::chrono::seconds(30);
        while (number.find('\n') == std::string::npos && Clock::now() < give) {
            pollfd p{fds[0], POLLIN, 0};
            char part[32];
            ssize_t n = 0;
            if (poll(&p, 1, 1000) > 0 && (n = read(fds[0], part, sizeof part)) > 0)
                number.append(part, size_t(n));
            else if (n == 0 && (p.revents & POLLHUP))
                break;
        }
        close(fds[0]);
        if (!number.empty())
            m_name = std::string(":") + std::to_string(std::atoi(number.c_str()));
        if (m_name.empty())
            return false;
        m_wm = Start({"openbox"}, {"DISPLAY=" + m_name}, "");
        // The watched window goes with the game: errors about it are
        // expected at the end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (int i = 0; i < 50 && m_display == nullptr; ++i) {
            m_display = XOpenDisplay(m_name.c_str());
            if (m_display == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int error = 0;
        return m_display != nullptr && XDamageQueryExtension(m_display, &m_damageEvent, &error);
    }

    ~Screen()
    {
        if (m_damage)
            XDamageDestroy(m_display, m_damage);
        if (m_display)
            XCloseDisplay(m_display);
        Stop(m_wm);
        Stop(m_xvfb);
    }

    const std::string& Name() const { return m_name; }

    // Watches a window (again: Qt makes the window anew when it first
    // shows OpenGL in it).
    void Watch(Window window)
    {
        if (window == m_window)
            return;
        if (m_damage)
            XDamageDestroy(m_display, m_damage);
        m_window = window;
        m_damage = XDamageCreate(m_display, window, XDamageReportNonEmpty);
        XFlush(m_display);
    }

    // Takes damage reports for the given time; each report ends a picture
    // (reports less than 2 ms apart belong to one picture).
    void Collect(double seconds)
    {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
        for (;;) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type != m_damageEvent + XDamageNotify)
                    continue;
                XDamageSubtract(m_display, m_damage, None, None);
                const Clock::time_point now = Clock::now();
                if (m_shown.empty() || Seconds(m_shown.back(), now) > 0.002)
                    m_shown.push_back(now);
            }
            const Clock::time_point now = Clock::now();
            if (now >= end)
                return;
            XFlush(m_display);
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            poll(&p, 1, std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count())));
        }
    }

    // Pictures shown in [from, to).
    int ShownBetween(Clock::time_point from, Clock::time_point to) const
    {
        return int(std::count_if(m_shown.begin(), m_shown.end(), [&](Clock::time_point t) { return t >= from && t < to; }));
    }
    // The first picture shown at or after t (t itself when none).
    Clock::time_point FirstShownAfter(Clock::time_point t) const
    {
        for (Clock::time_point s : m_shown)
            if (s >= t)
                return s;
        return t;
    }
    const std::vector<Clock::time_point>& Shown() const { return m_shown; }

private:
    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    std::string m_name;
    Display* m_display = nullptr;
    int m_damageEvent = 0;
    Damage m_damage = 0;
    Window m_window = 0;
    std::vector<Clock::time_point> m_shown;
};

// One run of the game on a fresh screen; false when something did not come.
bool RunOnce(bool noOpenGL, Figures* out, std::string* error)
{
    Screen screen;
    if (!screen.Open()) {
        *error = "no virtual X server with XDamage (" + screen.Name() + ")";
        return false;
    }
    char home[] = "/tmp/vesk-idlebench-XXXXXX";
    if (!mkdtemp(home)) {
        *error = "no temporary folder";
        return false;
    }
    const std::string h = home;
    std::filesystem::create_directories(h + "/runtime");
    std::filesystem::permissions(h + "/runtime", std::filesystem::perms::owner_all);
    const char* other = std::getenv("VESK_IDLEBENCH_GAME");
    std::vector<std::string> args = {other && *other ? other : VESK_GAME};
    if (noOpenGL)
        args.push_back("-no3d");
    const pid_t game = Start(args,
                             {"DISPLAY=" + screen.Name(), "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config",
                              "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h + "/runtime",
                              "SDL_AUDIODRIVER=dummy", "QT_QPA_PLATFORM=xcb"},
                             VESK_DEMO_DIR);
    auto finish = [&](bool ok) {
        Stop(game);
        std::filesystem::remove_all(h);
        return ok;
    };
    const std::string xdo = "DISPLAY=" + screen.Name() + " xdotool ";
    // The game's visible window now (0 when it has none).
    const auto gameWindow = [&](bool wait) {
        const std::string found = Output("DISPLAY=" + screen.Name() + (wait ? " timeout 60" : "") +
                                         " xdotool search " + (wait ? "--sync " : "") + "--onlyvisible --pid " +
                                         std::to_string(game) + " 2>/dev/null");
        return Window(std::strtoul(found.c_str(), nullptr, 10));
    };
    Window window = gameWindow(true);
    if (window == 0) {
        *error = "the game's window did not appear";
        return finish(false);
    }
    screen.Watch(window);

    // The title is up when the pictures of the logo and of the title's
    // fades (some tens even where the OpenGL picture stutters) have been
    // followed by two quiet seconds; the logo's own pause is shorter.
    const Clock::time_point started = Clock::now();
    for (int pass = 0;; ++pass) {
        screen.Collect(0.1);
        if (pass % 5 == 0)
            if (const Window now = gameWindow(false))
                screen.Watch(window = now);
        const Clock::time_point now = Clock::now();
        const auto& shown = screen.Shown();
        if (shown.size() >= 20 && Seconds(shown.back(), now) > 2.0)
            break;
        if (Seconds(started, now) > 90) {
            *error = "the title did not come";
            return finish(false);
        }
    }

    constexpr double kMeasure = 5.0;
    const double cpu0 = CpuSeconds(game);
    const Clock::time_point t0 = Clock::now();
    screen.Collect(kMeasure);
    out->titleCpu = (CpuSeconds(game) - cpu0) / Seconds(t0, Clock::now());

    // Into the game: a click in the middle of the picture.
    std::system((xdo + "mousemove --window " + std::to_string(window) + " 400 300 click 1").c_str());
    const Clock::time_point clicked = Clock::now();
    screen.Collect(7.0);
    // The cross fade (1200 ms) is the first run of pictures after the
    // click; after a pause (the page is made) the text fades in, the
    // second run. Runs are told apart by a quarter second without a picture.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    for (Clock::time_point t : screen.Shown()) {
        if (t < clicked)
            continue;
        if (runs.empty() || Seconds(runs.back().second, t) > 0.25)
            runs.push_back({t, t});
        else
            runs.back().second = t;
    }
    if (runs.empty()) {
        *error = "no pictures after the click";
        return finish(false);
    }
    const auto after = [](Clock::time_point t, double s) {
        return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    // The middle second of the fade; the first 0.8 s of the text. A game
    // that shows pictures without rest has no pauses to tell the two apart:
    // then only the fade's rate is known (the text's is reported as -1).
    out->fadeFps = screen.ShownBetween(after(runs[0].first, 0.1), after(runs[0].first, 1.1)) / 1.0;
    out->textFps = runs.size() >= 2 ? screen.ShownBetween(runs[1].first, after(runs[1].first, 0.8)) / 0.8 : -1;
    if (std::getenv("VESK_IDLEBENCH_TIMELINE")) {
        const Clock::time_point fade = runs[0].first;
        const auto at = [&](double s) { return after(fade, s); };
        for (int i = 0; i < 40; ++i)
            std::fprintf(stderr, "%d ", screen.ShownBetween(at(i * 0.1), at(i * 0.1 + 0.1)));
        std::fprintf(stderr, "\n");
    }

    const double cpu1 = CpuSeconds(game);
    const Clock::time_point t1 = Clock::now();
    screen.Collect(kMeasure);
    const Clock::time_point t2 = Clock::now();
    out->stillCpu = (CpuSeconds(game) - cpu1) / Seconds(t1, t2);
    out->stillShown = screen.ShownBetween(t1, t2) / Seconds(t1, t2);
    return finish(true);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Measure(benchmark::State& state, bool noOpenGL)
{
    for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
        if (!HaveProgram(program)) {
            state.SkipWithError((std::string(program) + " is not installed").c_str());
            return;
        }
    }
    const int runs = std::getenv("VESK_IDLEBENCH_RUNS") ? std::max(1, std::atoi(std::getenv("VESK_IDLEBENCH_RUNS"))) : 3;
    std::vector<double> title, still, shown, fade, text;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            Figures f;
            std::string error;
            if (!RunOnce(noOpenGL, &f, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            title.push_back(f.titleCpu);
            still.push_back(f.stillCpu);
            shown.push_back(f.stillShown);
            fade.push_back(f.fadeFps);
            text.push_back(f.textFps);
        }
    }
    state.counters["title_cpu"] = Median(title);
    state.counters["still_cpu"] = Median(still);
    state.counters["still_shown"] = Median(shown);
    state.counters["fade_fps"] = Median(fade);
    state.counters["text_fps"] = Median(text);
    std::printf("%s: title %.3f, still page %.3f CPU s per s (goal: at most 0.020); still page %.1f pictures/s; "
                "cross fade %.0f fps, text fade-in %.0f fps (medians of %d runs)\n",
                noOpenGL ? "-no3d " : "OpenGL", Median(title), Median(still), Median(shown), Median(fade),
                Median(text), runs);
}

void BM_IdleOpenGL(benchmark::State& state)
{
    Measure(state, false);
}
BENCHMARK(BM_IdleOpenGL)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleNo3d(benchmark::State& state)
{
    Measure(state, true);
}
BENCHMARK(BM_IdleNo3d)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
