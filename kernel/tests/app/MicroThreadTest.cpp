// Micro-threads: a body that yields and ends, resumed by its job once per
// frame; termination from outside and from inside; a job detached while its
// thread waits; a stack that cannot be made. Expected orders follow the
// job's defaults (resume once per frame, detach when ended; terminate on
// detach) and the thread's operations.
#include "kernel/VeskMicroThread.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "platform/Fiber.h"

namespace {

// A body that logs each step and yields between them.
class StepThread final : public VeskMicroThread {
public:
    explicit StepThread(int yields, uint32_t stackSize = 64 * 1024)
        : VeskMicroThread(ref_ptr<IGCallbackProc_v0>(), stackSize), yields(yields)
    {
    }
    std::function<void(StepThread&, int)> atStep;
    // Objects on the thread's stack, to see that the quit unwinds it.
    struct Guard {
        ~Guard() { EventLog().push_back("unwound"); }
    };

protected:
    void Run() override
    {
        Guard guard;
        // A deep-ish frame, so that the thread's own stack is really used.
        char scratch[8 * 1024];
        scratch[0] = 1;
        scratch[sizeof scratch - 1] = scratch[0];
        for (int i = 0; i < yields; ++i) {
            EventLog().push_back("step " + std::to_string(i));
            if (atStep)
                atStep(*this, i);
            Yield();
        }
        EventLog().push_back("end " + std::to_string(scratch[sizeof scratch - 1]));
    }

private:
    int yields;
};

// A job that logs its hooks and then does what the defaults do.
class ThreadJob final : public VeskJob {
public:
    void Run() override
    {
        EventLog().push_back("run job");
        VeskJob::Run();
    }
    void OnAttach() override { EventLog().push_back("attach job"); }
    void OnDetach() override
    {
        EventLog().push_back("detach job");
        VeskJob::OnDetach();
    }
};

class MicroThreadTest : public AppShellTest {
protected:
    void TearDown() override
    {
        ConvertFiberToThread();
        AppShellTest::TearDown();
    }
};

} // namespace

TEST_F(MicroThreadTest, AThreadThatYieldsThreeTimesRunsOverFourFramesThenItsJobLeaves)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<ThreadJob> job(new ThreadJob);
    auto* thread = new StepThread(3);
    job->SetMicroThread(thread);
    root->AddChild(job.Get(), 0);
    std::vector<std::vector<std::string>> frames;
    for (int i = 0; i < 6; ++i) {
        root->UpdateFrame();
        frames.push_back(TakeLog());
    }
    // The job logs its Run, then the default Run resumes the thread.
    const std::vector<std::vector<std::string>> expected = {
        {"attach job", "run job", "step 0"},
        {"run job", "step 1"},
        {"run job", "step 2"},
        {"run job", "end 1", "unwound"}, // ended: the job asks to leave
        {"detach job"},                  // applied at the parent's next execution
        {},
    };
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(job->GetParent(), nullptr);
}

TEST_F(MicroThreadTest, TerminatedFromOutsideTheThreadUnwindsWhereItWaits)
{
    StepThread thread(5);
    EXPECT_TRUE(thread.Resume());
    EXPECT_TRUE(thread.Resume());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 0", "step 1"}));
    thread.Terminate();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"unwound"}));
    EXPECT_TRUE(thread.IsFinished());
    thread.Terminate(); // nothing left to end
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MicroThreadTest, TerminatedFromInsideTheThreadEndsAtOnce)
{
    StepThread thread(5);
    thread.atStep = [](StepThread& self, int step) {
        if (step == 1)
            self.Terminate();
    };
    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 0", "step 1", "unwound"}));
    EXPECT_TRUE(thread.IsFinished());
}

TEST_F(MicroThreadTest, AJobDetachedMidWayTerminatesItsThread)
{
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<ThreadJob> job(new ThreadJob);
    auto* thread = new StepThread(10);
    job->SetMicroThread(thread);
    root->AddChild(job.Get(), 0);
    root->UpdateFrame();
    root->UpdateFrame();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"attach job", "run job", "step 0", "run job", "step 1"}));
    job->Detach();
    root->UpdateFrame(); // the default OnDetach ends the thread
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"detach job", "unwound"}));
    EXPECT_TRUE(thread->IsFinished());
    root->UpdateFrame();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MicroThreadTest, AThreadWhoseStackCannotBeMadeAnswersFalseAndItsJobLeaves)
{
    SetFiberStackLimitForTesting(32 * 1024); // below the thread's 64 KiB
    ref_ptr<VeskRootJob> root = MakeRoot(false);
    ref_ptr<VeskJob> job(new VeskJob);
    auto* thread = new StepThread(3);
    job->SetMicroThread(thread);
    root->AddChild(job.Get(), 0);
    root->UpdateFrame();
    root->UpdateFrame();
    SetFiberStackLimitForTesting(0);
    EXPECT_TRUE(TakeLog().empty()); // the body never ran
    EXPECT_EQ(job->GetParent(), nullptr);
}
