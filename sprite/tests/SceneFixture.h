// A root job with a real frame target, a fake mouse and input service, and
// one step per frame: what the sprite tests compose and click through.
#pragma once

#include "sprite/tests/FakeDevices.h"
#include "sprite/tests/SpriteTestSupport.h"

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ref_ptr<VeskRootJob>(new VeskRootJob);
        const SIZE size{kWidth, kHeight};
        root->Init(&size);
        ASSERT_NE(root->GetDrawTarget(), nullptr);
        mouse = ref_ptr<FakeMouse>(new FakeMouse);
        input = ref_ptr<FakeInput>(new FakeInput);
        root->SetInputDevices(mouse.Get(), input.Get());
        const RECT logical{0, 0, kWidth, kHeight};
        root->SetRects(&logical, &logical);
    }
    void TearDown() override
    {
        root->DetachAll();
        root.Release();
    }

    // One frame; afterwards the mouse settles and the actions go quiet.
    void Frame()
    {
        root->UpdateFrame();
        mouse->Settle();
        input->states.clear();
    }

    IGBg* FrameImage() { return root->GetDrawTarget()->GetImage(); }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    ref_ptr<VeskRootJob> root;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> input;
};
