// WM_COPYDATA from another program: a window opens a named endpoint, and
// another program of the same user sends it bytes, which arrive as one
// WM_COPYDATA message per connection.
//
// The endpoint is a local stream socket "<name>.sock" (the name escaped as
// one file-name component) in the private folder of the single-instance
// lock (0700; the socket 0600). Only a peer running as the same user is
// heard. A sender writes its bytes and closes; the bytes up to the close,
// at most kCopyDataMaxBytes, become one message (a longer one is dropped).
// Connections are read without blocking while the program takes messages
// (PeekMessageA, GetMessageA); the message is posted to the window with
// lParam a token for a COPYDATASTRUCT (PointerFromLParam), valid while the
// message is dispatched. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Win32Types.h"

struct COPYDATASTRUCT {
    ULONG_PTR dwData;  // the tag; 0 for messages from an endpoint
    DWORD cbData;
    void* lpData;
};

inline constexpr size_t kCopyDataMaxBytes = 1u << 20;

// Opens the endpoint NAME for a live window. FALSE when the window is not
// live, no private folder fits, the name is too long for a socket path, or
// another program holds the endpoint now.
BOOL OpenCopyDataEndpoint(HWND hwnd, const char* name);
// Closes the window's endpoints and removes their sockets; connections not
// yet complete are dropped. Messages already posted still arrive.
void CloseCopyDataEndpoint(HWND hwnd);

// The sender's side: writes the bytes as one message to the endpoint NAME.
// 0 when every byte was written, 1 when no endpoint answers, the message is
// over the limit or the writing fails (a receiver that takes no bytes for
// ten seconds counts as failing).
int SendCopyData(const char* name, const void* data, size_t size);

// The socket path of an endpoint ("" when none fits).
std::string CopyDataEndpointPath(const char* name);

namespace platform_internal {
// Accepts and reads what is waiting; posts finished messages.
void PollCopyDataEndpoints();
bool HasCopyDataEndpoints();
// Called after a WM_COPYDATA was dispatched: frees the record of a message
// that came from an endpoint (other tokens are left alone).
void ReleaseCopyData(LPARAM token);
}  // namespace platform_internal
