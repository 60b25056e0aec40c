// OpenStreamByName: a file of the game by its path (a loose file or an
// archive entry), through the program's stream manager. Used wherever the
// engine loads a file by name (sounds, among others).
#pragma once

#include "kernel/ref_ptr.h"
#include "storage/IGStream.h"

// The stream at path, or an empty pointer when it cannot be opened.
ref_ptr<IGStream> OpenStreamByName(const char* path);
