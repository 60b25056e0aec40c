#include "platform/CopyData.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/InstanceLock.h"
#include "platform/Window.h"

namespace {

// Connections read at the same time per endpoint; more wait in the
// listening queue.
constexpr size_t kMaxConnections = 8;

struct Connection {
    int fd = -1;
    std::string bytes;
};

struct Endpoint {
    HWND hwnd = nullptr;
    std::string path;
    int fd = -1;
    std::vector<Connection> connections;
};

struct Delivered {
    COPYDATASTRUCT record{};
    std::string bytes;
};

std::vector<Endpoint>& Endpoints()
{
    static auto* endpoints = new std::vector<Endpoint>;
    return *endpoints;
}

std::map<LPARAM, std::unique_ptr<Delivered>>& DeliveredMessages()
{
    static auto* delivered = new std::map<LPARAM, std::unique_ptr<Delivered>>;
    return *delivered;
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int ConnectTo(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool PeerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

void Deliver(HWND hwnd, std::string bytes)
{
    auto message = std::make_unique<Delivered>();
    message->bytes = std::move(bytes);
    message->record.dwData = 0;
    message->record.cbData = DWORD(message->bytes.size());
    message->record.lpData = message->bytes.data();
    const LPARAM token = PointerToLParam(&message->record);
    if (!PostMessageA(hwnd, WM_COPYDATA, 0, token)) {
        ReleasePointerLParam(token);
        return;
    }
    DeliveredMessages()[token] = std::move(message);
}

// Reads what a connection has; true when the connection is finished (its
// message delivered, or dropped).
bool ReadConnection(HWND hwnd, Connection& connection)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(connection.fd, buffer, sizeof buffer);
        if (n > 0) {
            if (connection.bytes.size() + size_t(n) > kCopyDataMaxBytes)
                return true;  // over the limit: dropped
            connection.bytes.append(buffer, size_t(n));
            continue;
        }
        if (n == 0) {
            if (!connection.bytes.empty())
                Deliver(hwnd, std::move(connection.bytes));
            return true;
        }
        if (errno == EINTR)
            continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

void CloseEndpoint(Endpoint& endpoint)
{
    for (Connection& connection : endpoint.connections)
        close(connection.fd);
    endpoint.connections.clear();
    if (endpoint.fd >= 0) {
        close(endpoint.fd);
        unlink(endpoint.path.c_str());
    }
    endpoint.fd = -1;
}

}  // namespace

std::string CopyDataEndpointPath(const char* name)
{
    const std::string folder = InstanceLock::PrivateFolder();
    if (folder.empty() || name == nullptr || name[0] == 0)
        return "";
    const std::string path = folder + "/" + InstanceLock::EscapeName(name) + ".sock";
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : "";
}

BOOL OpenCopyDataEndpoint(HWND hwnd, const char* name)
{
    if (hwnd == nullptr || !IsWindow(hwnd))
        return FALSE;
    const std::string path = CopyDataEndpointPath(name);
    sockaddr_un address;
    if (!FillAddress(path, address))
        return FALSE;
    for (const Endpoint& endpoint : Endpoints()) {
        if (endpoint.path == path)
            return FALSE;
    }
    // A socket left by a program that ended is taken over; one that still
    // answers belongs to a running program.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return FALSE;
        const int other = ConnectTo(path);
        if (other >= 0) {
            close(other);
            return FALSE;
        }
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FALSE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        unlink(path.c_str());
        return FALSE;
    }
    Endpoint endpoint;
    endpoint.hwnd = hwnd;
    endpoint.path = path;
    endpoint.fd = fd;
    Endpoints().push_back(std::move(endpoint));
    return TRUE;
}

void CloseCopyDataEndpoint(HWND hwnd)
{
    auto& endpoints = Endpoints();
    for (auto it = endpoints.begin(); it != endpoints.end();) {
        if (it->hwnd == hwnd) {
            CloseEndpoint(*it);
            it = endpoints.erase(it);
        } else {
            ++it;
        }
    }
}

int SendCopyData(const char* name, const void* data, size_t size)
{
    if (size > kCopyDataMaxBytes)
        return 1;
    const int fd = ConnectTo(CopyDataEndpointPath(name));
    if (fd < 0)
        return 1;
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return 1;
        }
        done += size_t(n);
    }
    close(fd);
    return 0;
}

namespace platform_internal {

void PollCopyDataEndpoints()
{
    for (Endpoint& endpoint : Endpoints()) {
        while (endpoint.connections.size() < kMaxConnections) {
            const int fd = accept4(endpoint.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            if (!PeerIsThisUser(fd)) {
                close(fd);
                continue;
            }
            Connection connection;
            connection.fd = fd;
            endpoint.connections.push_back(std::move(connection));
        }
        for (auto it = endpoint.connections.begin(); it != endpoint.connections.end();) {
            if (ReadConnection(endpoint.hwnd, *it)) {
                close(it->fd);
                it = endpoint.connections.erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool HasCopyDataEndpoints()
{
    return !Endpoints().empty();
}

void ReleaseCopyData(LPARAM token)
{
    auto& delivered = DeliveredMessages();
    auto it = delivered.find(token);
    if (it == delivered.end())
        return;
    ReleasePointerLParam(token);
    delivered.erase(it);
}

}  // namespace platform_internal
