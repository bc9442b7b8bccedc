// The controls of both editions' windows, by their names in the layouts.
#pragma once

enum class ControlId {
#define CONTROL(name, role) name,
#include "core/control_ids.def"
#undef CONTROL
};

constexpr int ControlCount = 0
#define CONTROL(name, role) +1
#include "core/control_ids.def"
#undef CONTROL
    ;

// Child-window identifiers are the controls' places in the list from here on,
// so that a test or tool outside the program can tell the controls apart.
constexpr int FirstControlIdentifier = 1000;

constexpr int controlIdentifier(ControlId id) { return FirstControlIdentifier + static_cast<int>(id); }
