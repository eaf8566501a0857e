#pragma once

#include <string>
#include <vector>

/// The shared libraries of the process, as the dynamic loader lists them.
namespace LoadedLibraries {

/// The paths of the libraries loaded now (the program itself and the kernel's vDSO left out).
std::vector<std::string> list();

/// Keeps every library loaded now that is not in `before` loaded until the process exits.
///
/// The GL driver is loaded when the window's context is made, and the GL library's own destructor
/// unloads it at exit, before the leak check of a sanitized build runs. The driver's allocations
/// that outlive it then come from "<unknown module>": neither the engine's nor the driver's to
/// tell apart. Kept loaded, the driver's frames keep its library's name, which a suppression can
/// match (share/pipspire/lsan-suppressions.txt). Costs nothing but the unmapping a process at
/// exit has no need of.
void keepLoadedSince(const std::vector<std::string>& before);

} // namespace LoadedLibraries
