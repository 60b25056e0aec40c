// The page templates of the configuration dialog: view, control, system
// and sound, once in "MS Shell Dlg" 8 (106, 107, 109, 108: NT systems) and
// once in "MS UI Gothic" 9 (110, 111, 113, 112: others), with the same
// items at the same places (dialog units).
#pragma once

#include <cstdint>

#include "platform/Dialog.h"

// Template ids by page key (0 view, 1 control, 2 system, 3 sound).
inline constexpr WORD kConfigTemplatesNt[4] = {106, 107, 109, 108};
inline constexpr WORD kConfigTemplatesOther[4] = {110, 111, 113, 112};

// Registers the eight templates (again harmlessly).
void RegisterConfigDialogTemplates();

// The template of a page key in one set, as registered.
DialogTemplate MakeConfigPageTemplate(int32_t key, bool nt);
