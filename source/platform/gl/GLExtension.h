#pragma once

namespace GLExtension {
// Whole-word search of the current context's extension string: a name that is only the start of
// a longer advertised name does not count.
bool isExtensionSupported(char const* name);
// The same search in a given extension string; null or empty strings support nothing.
bool isNameInExtensionString(char const* name, char const* extensions);
} // namespace GLExtension
