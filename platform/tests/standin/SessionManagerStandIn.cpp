// vesk-session-manager-stand-in: a desktop's session manager for the
// tests, speaking the X session management protocol (XSMP over ICE) to one
// client, on this machine's local connections only. It prints the value of
// SESSION_MANAGER for the client ("manager\tVALUE"), then takes commands on
// standard input, one a line, and prints what came of each:
//   client       waits until a client has registered (and has
//                answered the first save a new one is asked) -> "client"
//   checkpoint   asks it to save, the session going on      -> "saved\t1|0"
//   logout       asks it to save for the session's end, then
//                tells it to die and waits until it hangs up -> "saved\t1|0", "gone"
//   properties   the properties the client has set, one a line: its name
//                and each of its values after a tab (a number for a
//                CARD8; tab, line end and backslash in a value as \t, \n
//                and \\), then                                -> "end"
//   end          waits until the client hangs up, and says how: it
//                closed its connection, or the connection broke
//                (the process ended without closing it)     -> "closed" | "broken"
// Each wait gives up after 60 s ("timeout", exit status 1).
//
// Started with "silent", it is a session manager that never answers (one
// that is busy, or hangs): it prints SESSION_MANAGER as above and takes
// each connection, but reads and sends nothing, until its standard input
// ends. The client's
// other messages (interaction requests) are answered as a session manager
// does: interaction is granted at once. A client that comes after the one
// before hung up (a program the session restarts) takes its place.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool registered = false;
    bool firstSavePending = false;
    bool saved = false;
    bool success = false;
    bool gone = false;
    // Whether it hung up by closing its connection.
    bool closed = false;
    // Each property's values as the client last set them, by name.
    std::map<std::string, std::vector<std::string>> properties;
};

Client g_client;

Status OnRegister(SmsConn sms, SmPointer, char* previousId)
{
    char* id = previousId != nullptr ? previousId : SmsGenerateClientID(sms);
    SmsRegisterClientReply(sms, id);
    // As the protocol asks of a new client: a first save, of its own state.
    // A client the session restarts (with its previous id) is not asked.
    if (previousId == nullptr) {
        g_client.firstSavePending = true;
        SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
    }
    g_client.registered = true;
    return 1;
}

void OnInteractRequest(SmsConn sms, SmPointer, int)
{
    SmsInteract(sms);
}

void OnInteractDone(SmsConn, SmPointer, Bool) {}

void OnSaveRequest(SmsConn sms, SmPointer, int, Bool, int, Bool, Bool)
{
    SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
}

void OnPhase2Request(SmsConn sms, SmPointer)
{
    SmsSaveYourselfPhase2(sms);
}

void OnSaveDone(SmsConn sms, SmPointer, Bool success)
{
    g_client.saved = true;
    g_client.firstSavePending = false;
    g_client.success = success != False;
    SmsSaveComplete(sms);
}

void OnClose(SmsConn sms, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(sms);
    SmsCleanUp(sms);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    g_client.gone = true;
    g_client.closed = true;
    g_client.sms = nullptr;
    g_client.ice = nullptr;
}

// A value as one field of a line: the separators it holds escaped.
std::string Escaped(const char* bytes, int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\t')
            text += "\\t";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\\')
            text += "\\\\";
        else
            text += c;
    }
    return text;
}

void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i) {
        const SmProp* property = properties[i];
        std::vector<std::string> values;
        for (int v = 0; v < property->num_vals; ++v) {
            const SmPropValue& value = property->vals[v];
            // A CARD8 is one byte; Qt sends it as the first byte of an int.
            if (std::strcmp(property->type, SmCARD8) == 0 && value.length >= 1)
                values.push_back(std::to_string(*static_cast<const unsigned char*>(value.value)));
            else
                values.push_back(Escaped(static_cast<const char*>(value.value), value.length));
        }
        g_client.properties[property->name] = values;
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i) {
        g_client.properties.erase(names[i]);
        std::free(names[i]);
    }
    std::free(names);
}

void OnGetProperties(SmsConn sms, SmPointer)
{
    SmsReturnProperties(sms, 0, nullptr);
}

Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    g_client.sms = sms;
    *mask = 0;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = OnRegister;
    callbacks->interact_request.callback = OnInteractRequest;
    callbacks->interact_done.callback = OnInteractDone;
    callbacks->save_yourself_request.callback = OnSaveRequest;
    callbacks->save_yourself_phase2_request.callback = OnPhase2Request;
    callbacks->save_yourself_done.callback = OnSaveDone;
    callbacks->close_connection.callback = OnClose;
    callbacks->set_properties.callback = OnSetProperties;
    callbacks->delete_properties.callback = OnDeleteProperties;
    callbacks->get_properties.callback = OnGetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

bool IsLocal(const char* name)
{
    return std::strncmp(name, "local/", 6) == 0 || std::strncmp(name, "unix/", 5) == 0;
}

// Clients of this machine's local connections only, with no authentication.
Bool AcceptLocal(char* hostName)
{
    return hostName != nullptr && IsLocal(hostName) ? True : False;
}

std::vector<IceListenObj> g_listening;

// Serves connections and messages until done() or 60 s.
template <typename Done> bool ServeUntil(Done done)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!done()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 60) {
            std::printf("timeout\n");
            std::fflush(stdout);
            return false;
        }
        std::vector<pollfd> fds;
        for (IceListenObj listen : g_listening)
            fds.push_back({IceGetListenConnectionNumber(listen), POLLIN, 0});
        if (g_client.ice != nullptr)
            fds.push_back({IceConnectionNumber(g_client.ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < g_listening.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(g_listening[i], &status);
            if (ice == nullptr)
                continue;
            // One client at a time: a new one after the last hung up starts
            // afresh, with no properties.
            if (g_client.gone)
                g_client = Client{};
            // Through the connection set-up, which the library runs in steps.
            IceConnectStatus state;
            while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                IceProcessMessages(ice, nullptr, nullptr);
            if (state == IceConnectAccepted)
                g_client.ice = ice;
            else
                IceCloseConnection(ice);
        }
        if (g_client.ice != nullptr && fds.size() > g_listening.size() && (fds.back().revents & (POLLIN | POLLHUP))) {
            IceConn ice = g_client.ice;
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                if (g_client.sms != nullptr)
                    SmsCleanUp(g_client.sms);
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
                g_client.sms = nullptr;
                g_client.ice = nullptr;
                g_client.gone = true;
            }
        }
    }
    return true;
}

// Takes each connection and holds it, answering nothing, until standard
// input ends.
int NeverAnswer()
{
    std::vector<int> held;
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listen : g_listening)
            fds.push_back({IceGetListenConnectionNumber(listen), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) <= 0)
            continue;
        if (fds[0].revents != 0) {
            char bytes[256];
            if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0)
                return 0;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const int connection = accept(fds[i].fd, nullptr, nullptr);
            if (connection >= 0)
                held.push_back(connection);
        }
    }
}

} // namespace

// A client that hangs up without closing: its connection's messages end in
// an I/O error, which IceProcessMessages reports (the library's default
// ends this program).
void OnIceIOError(IceConn) {}

int main(int argc, char** argv)
{
    const bool silent = argc > 1 && std::strcmp(argv[1], "silent") == 0;
    IceSetIOErrorHandler(OnIceIOError);
    char error[256] = "";
    if (!SmsInitialize("vesk", "1", OnNewClient, nullptr, AcceptLocal, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 2;
    }
    int count = 0;
    IceListenObj* listening = nullptr;
    if (!IceListenForConnections(&count, &listening, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 2;
    }
    // Only the local transports are offered and served; the others close.
    for (int i = 0; i < count; ++i) {
        char* name = IceGetListenConnectionString(listening[i]);
        if (IsLocal(name)) {
            IceSetHostBasedAuthProc(listening[i], AcceptLocal);
            g_listening.push_back(listening[i]);
        } else {
            close(IceGetListenConnectionNumber(listening[i]));
        }
        std::free(name);
    }
    if (g_listening.empty()) {
        std::fprintf(stderr, "no local transport\n");
        return 2;
    }
    char* ids = IceComposeNetworkIdList(static_cast<int>(g_listening.size()), g_listening.data());
    std::printf("manager\t%s\n", ids);
    std::fflush(stdout);
    std::free(ids);
    if (silent)
        return NeverAnswer();

    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        const std::string command(line, std::strcspn(line, "\r\n"));
        if (command == "client") {
            // The first save the protocol asks for, answered, too.
            if (!ServeUntil([] { return g_client.registered && !g_client.gone && !g_client.firstSavePending; }))
                return 1;
            std::printf("client\n");
        } else if (command == "properties") {
            for (const auto& [name, values] : g_client.properties) {
                std::printf("%s", name.c_str());
                for (const std::string& value : values)
                    std::printf("\t%s", value.c_str());
                std::printf("\n");
            }
            std::printf("end\n");
        } else if (command == "checkpoint" || command == "logout") {
            const bool logout = command == "logout";
            if (g_client.sms == nullptr) {
                std::printf("no client\n");
                return 1;
            }
            g_client.saved = false;
            SmsSaveYourself(g_client.sms, SmSaveBoth, logout ? True : False,
                            logout ? SmInteractStyleAny : SmInteractStyleNone, False);
            if (!ServeUntil([] { return g_client.saved; }))
                return 1;
            std::printf("saved\t%d\n", g_client.success ? 1 : 0);
            if (logout) {
                std::fflush(stdout);
                SmsDie(g_client.sms);
                if (!ServeUntil([] { return g_client.gone; }))
                    return 1;
                std::printf("gone\n");
            }
        } else if (command == "end") {
            if (!ServeUntil([] { return g_client.gone; }))
                return 1;
            std::printf("%s\n", g_client.closed ? "closed" : "broken");
        } else if (!command.empty()) {
            std::printf("unknown command %s\n", command.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
