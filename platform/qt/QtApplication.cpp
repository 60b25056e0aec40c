#include "platform/qt/QtApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/SessionEnd.h"

namespace {

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 0;
std::vector<std::string> g_argStore;
std::vector<char*> g_argv;
QApplication* g_app = nullptr;

// The toolkit's own boxes and dialogs (a message box's buttons, the folder
// browser) speak the desktop's language, as the desktop's own programs do:
// the toolkit's words for the user's language (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), where they are installed. The program's own texts
// do not pass through them.
void LoadToolkitTranslations(QApplication* app)
{
    auto* translator = new QTranslator(app);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void PlatformInit(int argc, char** argv)
{
    if (g_app)
        return;
    g_argStore.assign(argv, argv + argc);
}

bool PlatformHasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        std::string name(platform);
        name = name.substr(0, name.find(':'));
        if (name == "offscreen" || name == "minimal" || name == "vnc" || name == "eglfs" ||
            name == "linuxfb")
            return true;
        if (name == "wayland")
            return std::getenv("WAYLAND_DISPLAY") != nullptr;
        if (name == "xcb")
            return std::getenv("DISPLAY") != nullptr;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

QApplication* EnsureQtApplication()
{
    if (g_app)
        return g_app;
    if (!PlatformHasDisplay())
        return nullptr;
    if (g_argStore.empty())
        g_argStore.push_back("vesk");
    // A Wayland session that has an X server too (XWayland): the program
    // talks to the X server, whose end the program survives long enough to
    // write its session; Qt's Wayland back end ends the process at once
    // when the compositor goes away. QT_QPA_PLATFORM, or -platform on the
    // command line, still chooses.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((platform == nullptr || *platform == '\0') && display != nullptr && *display != '\0' &&
        std::find(g_argStore.begin(), g_argStore.end(), "-platform") == g_argStore.end()) {
        g_argStore.insert(g_argStore.begin() + 1, {"-platform", "xcb;wayland"});
    }
    g_argv.clear();
    for (auto& a : g_argStore)
        g_argv.push_back(a.data());
    g_argv.push_back(nullptr);
    g_argc = static_cast<int>(g_argStore.size());
    // A relative XDG_RUNTIME_DIR is ignored, as every XDG variable that is
    // not an absolute path is: the toolkit would make that folder in the
    // working folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '/')
        unsetenv("XDG_RUNTIME_DIR");
    // Kept for the life of the process, as Qt expects of its application.
    g_app = new QApplication(g_argc, g_argv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    LoadToolkitTranslations(g_app);
    platform_session_end::WatchInWindowSystem();
    return g_app;
}
