#pragma once

#include <string>

struct libevdev;

// A pretend gamepad's node in a device folder: a named pipe whose stream starts with a header
// naming the pad and then carries the kernel's input_event records, as a real pad's node does.
// PadDevices opens it as it opens the kernel's nodes and describes it as a pad of the common
// layout (Xbox-like labels, sticks and triggers with no dead zone); the test kit's PretendPad
// writes it.
namespace PretendPadDevice {

// The header: this line, then the pad's name and a newline.
constexpr const char* MAGIC = "PIPSPIRE PRETEND PAD 1\n";
constexpr int MAX_NAME = 200;

std::string header(const std::string& name);
// One report as bytes: a JoystickManager::Button pressed or released, or a JoystickManager::Stick
// moved to value (-1..1 for sticks, 0..1 for triggers, clamped); empty for an unknown control.
std::string buttonReport(int button, bool down);
std::string stickReport(int stick, float value);

// Reads the header from the pipe at fd without blocking and describes the pad; null when the
// stream does not start with a whole header.
libevdev* describe(int fd);

} // namespace PretendPadDevice
