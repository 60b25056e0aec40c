// What the scenario player's pictures need from the image code: the JPEG
// saver and loader (save-file thumbnails and screenshots) and the image
// reduction (thumbnails smaller than the screen). Each is a named hook,
// set at first use to the engine's JPEG saver and loader (made by their
// class GUIDs) and ShrinkImage; tests may replace them. An empty hook
// means no thumbnail, no thumbnail read back, or no screenshot.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/ref_ptr.h"

struct IGBg;

struct ScenarioImageHooks {
  // Encodes the picture as a JPEG file with the saver's option text
  // ("<jpeg quality=...>", "<exif ...>"); false when it cannot.
  std::function<bool(IGBg* picture, const char* options, std::vector<uint8_t>* jpeg)> saveJpeg;
  // Decodes JPEG bytes into a new picture of exactly width x height;
  // empty when they are not one, or when the JPEG claims another size
  // (found from its header, before the picture takes any memory).
  std::function<ref_ptr<IGBg>(const uint8_t* data, uint32_t size, int32_t width, int32_t height)> loadJpeg;
  // A new picture of cx x cy reduced from the source; empty when it cannot.
  std::function<ref_ptr<IGBg>(IGBg* source, int32_t cx, int32_t cy)> shrinkImage;
};

// The hooks in force (one set per process).
ScenarioImageHooks& GetScenarioImageHooks();
// The engine's own hooks, as GetScenarioImageHooks starts with.
ScenarioImageHooks DefaultScenarioImageHooks();

// The composed frame the player captures for thumbnails and screenshots:
// the image of the published root job's top drawing layer (not counted);
// null when there is none.
IGBg* ScenarioFramePicture();
