// The program's sound output: one SDL audio device (audio only, SDL's
// signal handlers off) whose thread pulls the mixer. No engine code runs on
// that thread.
#include <SDL2/SDL.h>

#include "platform/SoundMixer.h"

namespace platform_sound {

struct SdlOutput {
    SDL_AudioDeviceID device = 0;
    SoundMixer* mixer = nullptr;
};

namespace {

void Pull(void* user, Uint8* stream, int length)
{
    auto* output = static_cast<SdlOutput*>(user);
    output->mixer->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
}

} // namespace

SdlOutput* OpenSdlOutput(SoundMixer* mixer)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto* output = new SdlOutput;
    output->mixer = mixer;
    SDL_AudioSpec want{};
    want.freq = int(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 882; // about 20 ms
    want.callback = &Pull;
    want.userdata = output;
    SDL_AudioSpec have{};
    output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->device == 0) {
        delete output;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(output->device, 0);
    return output;
}

void CloseSdlOutput(SdlOutput* output)
{
    if (!output)
        return;
    SDL_CloseAudioDevice(output->device);
    delete output;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace platform_sound
