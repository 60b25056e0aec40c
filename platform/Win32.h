// Everything the layer offers the engine, in one include. Engine code
// includes this (or a single platform header) and nothing of Qt or POSIX.
#pragma once

#include "platform/Win32Types.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/CrtRand.h"
#include "platform/Debug.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "platform/Sync.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Timer.h"
#include "platform/Window.h"
