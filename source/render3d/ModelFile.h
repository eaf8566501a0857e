#pragma once

#include "BasicVector.h"
#include "BasicVertex.h"

#include <string>
#include <vector>

/// Wavefront OBJ models (with their MTL materials) read into the engine's vertex records, through
/// tinyobjloader. Nothing here touches OpenGL, so a model can be read on any thread and the
/// reading can be fuzzed; Obj3D::ObjModel uploads and draws what it gives.
namespace ModelFile {

/// The triangles of one material, front faces clockwise as the engine's triangle buffers want.
struct Part {
    /// The picture of the material's map_Kd, relative to the working directory; empty without.
    std::string textureFile;
    /// The material's diffuse colour (Kd) and opacity (d), also written into every vertex.
    CoreUtils::BasicVector<4, float> colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<Meshes3D::BasicVertex> vertices;
};

/// A whole model: its parts, one per material, and its bounds.
struct Model {
    std::vector<Part> parts;
    /// The box around every vertex.
    CoreUtils::BasicVector<3, float> min{0.0f, 0.0f, 0.0f};
    CoreUtils::BasicVector<3, float> max{0.0f, 0.0f, 0.0f};
    int triangleCount() const;
};

/// Reads an OBJ file and the MTL files it names (beside it). On failure returns false with a
/// message naming the file and the fault: missing or unreadable files, text that is no model,
/// faces that name vertices the file does not have, a model without faces, texture pictures
/// that are not there.
bool load(std::string const& path, Model& model, std::string& error);

/// The same from texts in memory (mtlText stands for every MTL file the OBJ names); texture
/// names are taken as they are and not looked for.
bool parse(std::string const& objText, std::string const& mtlText, Model& model, std::string& error);

} // namespace ModelFile
