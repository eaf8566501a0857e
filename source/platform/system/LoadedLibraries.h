#pragma once

#include <string>
#include <vector>

/// The shared libraries of the process, as the dynamic loader lists them.
namespace LoadedLibraries {

/// The paths of the libraries loaded now (the program itself and the kernel's vDSO left out).
std::vector<std::string> list();

/// Keeps every library loaded now loaded until the process exits.
///
/// Called once the window is open, so the GL driver is among them. The GL library's own clean-up
/// at exit would otherwise unload the driver before the leak check of a sanitized build runs, and
/// the driver's allocations still alive then would come from "<unknown module>", which nothing can
/// tell from the engine's. Kept loaded, the driver's frames keep its library's name, which a
/// suppression can match (the package's lsan-suppressions.txt). Costs nothing but the unmapping a
/// process that is ending has no need of.
void keepLoadedUntilExit();

} // namespace LoadedLibraries
