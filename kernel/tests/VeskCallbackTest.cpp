// Callback objects: counts, argument pass-through and results.
#include <gtest/gtest.h>

#include "kernel/VeskCallback.h"

namespace {

// Passed by reference into OnMessage so the test can see what the callback changed through that
// argument.
struct Info {
    bool handled = false;
    int seen = 0;
};

struct Target {
    int32_t OnMessage(void* window, uint32_t message, uint32_t wParam, int32_t lParam, Info& info)
    {
        info.handled = true;
        // For the call below, 0x200 + 3 gives 515, and lParam -1 makes it 514.
        info.seen = int(message + wParam) + lParam;
        lastWindow = window;
        return 77;
    }
    void Visit(int* job) { ++*job; }
    void Command(uint32_t id, const char* node) { commands.push_back(std::to_string(id) + node); }
    int Request(const char* name, const char* parameter, void* player)
    {
        last = std::string(name) + "/" + parameter;
        // Answers 2 when a player pointer is given and 1 for nullptr, so the result shows which
        // argument reached the member.
        return player != nullptr ? 2 : 1;
    }
    void* lastWindow = nullptr;
    std::vector<std::string> commands;
    std::string last;
};

// Returns 2 for names starting with 's' and 1 for any other: "save" gives 2, "load" gives 1.
int Global(const char* name, const char*, void*)
{
    return name[0] == 's' ? 2 : 1;
}

TEST(Callback, MemberCallbackIsCountedOnceWhateverTheCopies)
{
    Target target;
    auto callback = MakeMemberCallback(&Target::Visit, &target);
    using Impl = VeskClassCallBackProc_mv1<Target, int*>;
    // Impl is the concrete callback for a void member taking one int*. A copied ref_ptr shares its
    // holder, so the object's own count stays at 1 however many copies exist.
    EXPECT_EQ(static_cast<Impl*>(callback.Get())->GetRefCountForTesting(), 1);
    {
        auto copy = callback;
        EXPECT_EQ(static_cast<Impl*>(copy.Get())->GetRefCountForTesting(), 1);
    }
    int job = 0;
    // Invoke forwards &job to Target::Visit, which raises it from 0 to 1.
    callback->Invoke(&job);
    EXPECT_EQ(job, 1);
    callback.Release(); // frees the callback (the sanitizer build checks it)
}

TEST(Callback, PassesArgumentsThroughAndReturnsTheResult)
{
    Target target;
    auto hook = MakeMemberCallback(&Target::OnMessage, &target);
    Info info;
    int window = 0;
    // The result 77 comes straight from OnMessage, and Info is changed through the reference
    // rather than a copy.
    EXPECT_EQ(hook->Invoke(&window, 0x200u, 3u, -1, info), 77);
    EXPECT_TRUE(info.handled); // changed through the reference argument
    EXPECT_EQ(info.seen, 0x200 + 3 - 1);
    EXPECT_EQ(target.lastWindow, &window);

    auto command = MakeMemberCallback(&Target::Command, &target);
    // Command joins the id's decimal text with the node, so 12 and "node" give "12node".
    command->Invoke(12u, "node");
    EXPECT_EQ(target.commands, std::vector<std::string>{"12node"});

    auto request = MakeMemberCallback(&Target::Request, &target);
    EXPECT_EQ(request->Invoke("bg", "file", nullptr), 1);
    EXPECT_EQ(target.last, "bg/file");
}

TEST(Callback, GlobalCallbackReturnsTheFunctionsResult)
{
    auto callback = MakeGlobalCallback(&Global);
    int player = 0;
    EXPECT_EQ(callback->Invoke("save", "", &player), 2);
    EXPECT_EQ(callback->Invoke("load", "", &player), 1);
}

} // namespace
