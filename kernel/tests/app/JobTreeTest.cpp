// The job tree: child order, queued requests, joining and leaving the live
// tree, automatic removal, moves, and the parent links a request leaves.
// Expected values come from the job tree's rules (order by priority, ties
// by addition; requests applied at the parent's next execution).
#include "kernel/tests/app/AppShellFakes.h"

namespace {

// Walks the children forward or in reverse through the Begin/Next/End calls and maps each child to
// its label; the End call must match the Begin form, and names.at throws for a child without a
// label.
std::vector<std::string> Names(VeskJob* parent, bool reverse, const std::map<VeskJob*, std::string>& names)
{
    std::vector<std::string> out;
    JobEnum h = reverse ? parent->BeginChildrenReverse() : parent->BeginChildren();
    while (VeskJob* c = reverse ? parent->NextChildReverse(h) : parent->NextChild(h))
        out.push_back(names.at(c));
    reverse ? parent->EndChildrenReverse(h) : parent->EndChildren(h);
    return out;
}

} // namespace

TEST_F(AppShellTest, JobChildrenAreOrderedByPriorityThenByAddition)
{
    ref_ptr<VeskJob> parent(new VeskJob);
    ref_ptr<VeskJob> a(new VeskJob), b(new VeskJob), c(new VeskJob), d(new VeskJob);
    // a and c share priority 5; a was added first, so it comes before c going forward and after it
    // in reverse.
    parent->AddChild(a.Get(), 5);
    parent->AddChild(b.Get(), 1);
    parent->AddChild(c.Get(), 5);
    parent->AddChild(d.Get(), 3);
    const std::map<VeskJob*, std::string> names{{a.Get(), "5a"}, {b.Get(), "1"}, {c.Get(), "5b"}, {d.Get(), "3"}};
    // Outside the live tree the additions apply at once.
    EXPECT_EQ(Names(parent.Get(), false, names), (std::vector<std::string>{"1", "3", "5a", "5b"}));
    EXPECT_EQ(Names(parent.Get(), true, names), (std::vector<std::string>{"5b", "5a", "3", "1"}));
    EXPECT_EQ(a->GetParent(), parent.Get());
    // The parent link is set, but no root exists because the parent is not under a root job.
    EXPECT_EQ(a->GetRoot(), nullptr);
}

TEST_F(AppShellTest, JobSubtreeJoinsTheLiveTreeParentFirstAndLeavesChildrenFirst)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<LogJob> top(new LogJob("top")), low(new LogJob("low")), high(new LogJob("high"));
    // high is added before low, but low's lower priority puts it first in both the attach and the
    // run order.
    top->AddChild(high.Get(), 2);
    top->AddChild(low.Get(), 1);
    EXPECT_TRUE(TakeLog().empty()); // no OnAttach outside the live tree
    // Adding under the root is only queued; UpdateFrame applies it, attaching top before its
    // children, then runs everything in the same order.
    root->AddChild(top.Get(), 0);
    root->UpdateFrame();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attach top", "attach low", "attach high", "run top", "run low",
                                                   "run high"}));
    EXPECT_EQ(high->GetRoot(), root.Get());
    // Detach is queued as well; on the next frame the detach hooks run children first, in reverse
    // priority order, then top.
    top->Detach();
    root->UpdateFrame();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detach high", "detach low", "detach top"}));
    EXPECT_EQ(high->GetRoot(), nullptr);
    EXPECT_EQ(top->GetParent(), nullptr);
}

TEST_F(AppShellTest, JobAdditionCancelledByDetachLeavesNoParentLink)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<LogJob> child(new LogJob("child"));
    root->AddChild(child.Get(), 0);
    // The parent link names the root at once, even though the addition waits for the next frame.
    EXPECT_EQ(child->GetParent(), root.Get());
    child->Detach();
    // Detaching before the frame cancels the queued addition instead of queuing a removal, so both
    // queues stay empty.
    EXPECT_EQ(root->PendingAdditionsForTesting(), 0u);
    EXPECT_EQ(root->PendingRemovalsForTesting(), 0u);
    // The child never joined; its link does not name the root any more, so
    // it can be added again later.
    EXPECT_EQ(child->GetParent(), nullptr);
    root->UpdateFrame();
    EXPECT_TRUE(TakeLog().empty());
    root->AddChild(child.Get(), 0);
    root->UpdateFrame();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attach child", "run child"}));
}

TEST_F(AppShellTest, JobHeldOnlyByItsParentIsRemovedUnlessPersistent)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    // Raw pointers: after the addition, only the root's reference keeps these jobs alive.
    auto* loose = new LogJob("loose");
    auto* kept = new LogJob("kept");
    kept->SetPersistent();
    root->AddChild(loose, 0);
    root->AddChild(kept, 1);
    root->UpdateFrame(); // joined; only the root holds them now
    TakeLog();
    root->UpdateFrame();
    // loose is removed because its parent holds its only reference, so its detach hook runs in
    // place of its run; SetPersistent keeps kept running.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detach loose", "run kept"}));
}

TEST_F(AppShellTest, JobMovedInsideTheLiveTreeKeepsItsRootAndGetsNoHooks)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<LogJob> a(new LogJob("a")), b(new LogJob("b")), child(new LogJob("child"));
    root->AddChild(a.Get(), 0);
    root->AddChild(b.Get(), 1);
    a->AddChild(child.Get(), 0);
    root->UpdateFrame();
    TakeLog();
    // Moving a child inside the live tree updates its parent link at once and keeps its root.
    b->AddChild(child.Get(), 7);
    EXPECT_EQ(child->GetParent(), b.Get());
    EXPECT_EQ(child->GetRoot(), root.Get());
    root->UpdateFrame();
    // No attach or detach hooks appear, and child now runs under b, after b.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"run a", "run b", "run child"}));
}

TEST_F(AppShellTest, JobQuietMoveOutsideTheLiveTreeKeepsTheNewParentLink)
{
    ref_ptr<VeskJob> a(new VeskJob), b(new VeskJob);
    ref_ptr<LogJob> child(new LogJob("child"));
    a->AddChild(child.Get(), 0);
    // Neither parent is in a live tree, so b applies the addition at once while a only queues a
    // quiet removal.
    b->AddChild(child.Get(), 1);
    // b applied its addition at once; a applies the quiet removal later.
    a->Execute();
    EXPECT_EQ(child->GetParent(), b.Get());
    // a's later removal changes neither the parent link nor the priority of 1 set by b.
    EXPECT_EQ(child->GetPriority(), 1);
}

TEST_F(AppShellTest, JobChildrenOfADestroyedParentLoseTheirLink)
{
    ref_ptr<LogJob> child(new LogJob("child"));
    {
        ref_ptr<VeskJob> parent(new VeskJob);
        parent->AddChild(child.Get(), 0);
        EXPECT_EQ(child->GetParent(), parent.Get());
    }
    // Destroying the parent clears the link of each of its children.
    EXPECT_EQ(child->GetParent(), nullptr);
    child->Detach(); // must not reach the destroyed parent
}

TEST_F(AppShellTest, JobAddedDuringItsParentsRunRunsInTheSameFrame)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<LogJob> parent(new LogJob("parent"));
    ref_ptr<LogJob> late(new LogJob("late"));
    root->AddChild(parent.Get(), 0);
    root->UpdateFrame();
    TakeLog();
    // onRun adds late during the parent's run and clears itself, so later frames do not add it
    // again.
    parent->onRun = [&] {
        parent->AddChild(late.Get(), 0);
        parent->onRun = nullptr;
    };
    root->UpdateFrame();
    // late joins the tree and runs in the same frame, after its parent.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"run parent", "attach late", "run late"}));
}

TEST_F(AppShellTest, JobRemovalRequestedFromOnAttachAppliesInTheSameExecution)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<LogJob> child(new LogJob("child"));
    // Detach is requested from inside the attach hook.
    child->onAttach = [&] { child->Detach(); };
    root->AddChild(child.Get(), 0);
    root->UpdateFrame();
    // The removal is applied in the same execution, before any run, so "run child" never appears.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attach child", "detach child"}));
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(AppShellTest, JobRefusesUnknownTaskKinds)
{
    ScriptedMessageBoxes boxes;
    ref_ptr<VeskJob> parent(new VeskJob);
    ref_ptr<VeskJob> child(new VeskJob);
    // Kinds 0 and 7 are both refused: each shows one message box and queues nothing.
    for (int kind : {0, 7}) {
        SCOPED_TRACE(kind);
        parent->PostTask(kind, child.Get(), 0);
        EXPECT_EQ(parent->PendingAdditionsForTesting(), 0u);
        EXPECT_EQ(parent->PendingRemovalsForTesting(), 0u);
    }
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "不正なタスクです");
    // The child's reference count stays at 1, so a refused task keeps no reference.
    EXPECT_EQ(child->GetRefCountForTesting(), 1);
}

TEST_F(AppShellTest, JobLeavingTheTreeGivesUpFocusAndCapture)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<TestSprite> button(new TestSprite("button", 0x1001));
    button->Place(10, 10, 50, 20);
    root->AddChild(button.Get(), 0);
    root->UpdateFrame();
    // SetCapture also gives the sprite the focus, which the next check relies on.
    ASSERT_EQ(root->SetCapture(button.Get()), S_OK);
    EXPECT_EQ(root->GetFocus(), button.Get());
    button->Detach();
    root->UpdateFrame();
    // Leaving the tree on the next frame clears both the focus and the capture.
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetCapture(), nullptr);
}
