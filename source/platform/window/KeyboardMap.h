#pragma once

// What the window system's keyboard map says about character keys, for telling a key's release
// from its press when the modifiers changed in between.
namespace KeyboardMap {

// Whether one physical key typed `pressed` with the GLUT modifiers it was pressed with and types
// `released` with the modifiers of now.
bool samePhysicalKey(unsigned char pressed, int pressedModifiers, unsigned char released,
                     int releasedModifiers);

} // namespace KeyboardMap
