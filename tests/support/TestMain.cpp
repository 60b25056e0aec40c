// The GoogleTest entry point shared by every test program.
//
// Tests never wait for a person: message boxes are answered with their
// default button unless a test says otherwise.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("VESK_HEADLESS_ANSWER", "default", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
