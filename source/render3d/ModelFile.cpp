/*
 * Reads Wavefront OBJ models with tinyobjloader into one part per material, each a flat list of
 * triangle corners, and finds the box around them all. parse takes the text from memory and load
 * takes a path; both hand the reader's result to finish, which reports parse errors or lets build
 * check and convert the data. load then also refuses a model whose material or texture files are
 * missing. After a false return, error holds the reason and the model may be half filled, so it is
 * not to be used.
 */
#include "ModelFile.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace ModelFile {

int Model::triangleCount() const {
    std::size_t count = 0;
    for (Part const& part : parts) {
        // Corners are stored without indices, so three vertices make a triangle.
        count += part.vertices.size() / 3;
    }
    return static_cast<int>(count);
}

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

// count is the number of floats and stride the floats per element: 9 position floats with a stride
// of 3 allow indices 0 to 2.
bool inRange(int index, std::size_t count, int stride) {
    return index >= 0 && static_cast<std::size_t>(index) < count / static_cast<std::size_t>(stride);
}

// Turns what the reader gave into parts; checks every index against the arrays first, since a
// damaged file may name vertices that are not there.
bool build(tinyobj::attrib_t const& attrib, std::vector<tinyobj::shape_t> const& shapes,
           std::vector<tinyobj::material_t> const& materials, std::string const& textureFolder, Model& model,
           std::string& error) {
    // Maps a material id to its place in model.parts. It spans all shapes, so shapes that share a
    // material end up in one part. Faces without a material gather under -1.
    std::map<int, std::size_t> partOfMaterial;
    // Drops what an earlier load left, so a reused model does not grow.
    model = Model();
    bool anyVertex = false;
    for (tinyobj::shape_t const& shape : shapes) {
        tinyobj::mesh_t const& mesh = shape.mesh;
        // Each shape has its own index list, so the offset starts again at 0.
        std::size_t offset = 0;
        for (std::size_t face = 0; face < mesh.num_face_vertices.size(); ++face) {
            std::size_t const corners = mesh.num_face_vertices[face];
            // Has to come before the corners are read, as it keeps offset + k inside the index
            // list below.
            if (offset + corners > mesh.indices.size()) {
                error = "a face lists more corners than the file holds";
                return false;
            }
            if (corners != 3) {
                // Triangulation leaves only triangles; anything else is a face cut short.
                error = "a face with fewer than three corners";
                return false;
            }
            int const materialId = face < mesh.material_ids.size() ? mesh.material_ids[face] : -1;
            if (materialId >= static_cast<int>(materials.size())) {
                error = "a face uses a material that is not defined";
                return false;
            }
            auto found = partOfMaterial.find(materialId);
            if (found == partOfMaterial.end()) {
                Part part;
                if (materialId >= 0) {
                    tinyobj::material_t const& m = materials[static_cast<std::size_t>(materialId)];
                    part.colour = CoreUtils::BasicVector<4, float>(m.diffuse[0], m.diffuse[1], m.diffuse[2],
                                                                   m.dissolve);
                    if (!m.diffuse_texname.empty()) {
                        part.textureFile = textureFolder + m.diffuse_texname;
                    }
                }
                // The size before push_back is the place the new part is about to take.
                found = partOfMaterial.emplace(materialId, model.parts.size()).first;
                model.parts.push_back(part);
            }
            // Looked up anew for each face: adding a part can move the vector's storage, so this
            // reference must not be kept past the current face.
            Part& part = model.parts[found->second];
            Meshes3D::BasicVertex corner[3];
            for (std::size_t k = 0; k < 3; ++k) {
                tinyobj::index_t const& index = mesh.indices[offset + k];
                // A position is required, while -1 marks a normal or texture coordinate the face
                // leaves out.
                if (!inRange(index.vertex_index, attrib.vertices.size(), 3) ||
                    (index.normal_index != -1 && !inRange(index.normal_index, attrib.normals.size(), 3)) ||
                    (index.texcoord_index != -1 &&
                     !inRange(index.texcoord_index, attrib.texcoords.size(), 2))) {
                    error = "a face names a vertex, normal or texture coordinate the file does not have";
                    return false;
                }
                Meshes3D::BasicVertex& v = corner[k];
                std::size_t const p = static_cast<std::size_t>(index.vertex_index) * 3;
                v.position = float3(attrib.vertices[p], attrib.vertices[p + 1], attrib.vertices[p + 2]);
                if (index.normal_index != -1) {
                    std::size_t const n = static_cast<std::size_t>(index.normal_index) * 3;
                    v.normal = float3(attrib.normals[n], attrib.normals[n + 1], attrib.normals[n + 2]);
                }
                v.texCoord[0] = 0.0f;
                v.texCoord[1] = 0.0f;
                if (index.texcoord_index != -1) {
                    std::size_t const t = static_cast<std::size_t>(index.texcoord_index) * 2;
                    // OBJ counts v from the bottom of the picture; textures start at its top row.
                    v.texCoord[0] = attrib.texcoords[t];
                    v.texCoord[1] = 1.0f - attrib.texcoords[t + 1];
                }
                // The material's colour is copied into every vertex, so a later change to the
                // part's colour does not reach them.
                v.color = float4(part.colour.x(), part.colour.y(), part.colour.z(), part.colour.w());
            }
            // Faces without normals get the face's own, from its counter-clockwise corners.
            Vec3 const a(corner[0].position.x, corner[0].position.y, corner[0].position.z);
            Vec3 const b(corner[1].position.x, corner[1].position.y, corner[1].position.z);
            Vec3 const c(corner[2].position.x, corner[2].position.y, corner[2].position.z);
            Vec3 const e1 = b - a;
            Vec3 const e2 = c - a;
            // Cross product of the two edges. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1),
            // towards the side from which they run counter-clockwise.
            Vec3 n(e1.y() * e2.z() - e1.z() * e2.y(), e1.z() * e2.x() - e1.x() * e2.z(),
                   e1.x() * e2.y() - e1.y() * e2.x());
            float const length = std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
            // Corners that coincide or lie on one line give a zero length, and dividing by it
            // would yield NaN; such a face gets a normal pointing up.
            n = length > 0.0f ? n / length : Vec3(0.0f, 1.0f, 0.0f);
            for (std::size_t k = 0; k < 3; ++k) {
                // Decided corner by corner, so a face may mix normals from the file with its own.
                if (mesh.indices[offset + k].normal_index == -1) {
                    corner[k].normal = float3(n.x(), n.y(), n.z());
                }
                Vec3 const p(corner[k].position.x, corner[k].position.y, corner[k].position.z);
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    // The first vertex sets both ends of the box. Growing it from a fixed point
                    // such as the origin would stretch it for a model that lies elsewhere.
                    model.min[axis] = anyVertex ? std::min(model.min[axis], p[axis]) : p[axis];
                    model.max[axis] = anyVertex ? std::max(model.max[axis], p[axis]) : p[axis];
                }
                anyVertex = true;
            }
            // OBJ fronts are counter-clockwise; the engine's triangle buffers want clockwise.
            part.vertices.push_back(corner[0]);
            part.vertices.push_back(corner[2]);
            part.vertices.push_back(corner[1]);
            offset += corners;
        }
    }
    // Text with vertices but no faces can parse without error, and is turned down here.
    if (!anyVertex) {
        error = "no faces";
        return false;
    }
    return true;
}

// An empty file counts as read: copying nothing sets the fail flag of the string stream, not the
// bad flag of the file tested at the end.
bool readWhole(std::string const& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return !in.bad();
}

// Only what the model needs: triangles, no vertex colours.
tinyobj::ObjReaderConfig config() {
    tinyobj::ObjReaderConfig c;
    // build accepts nothing but triangles, so larger faces have to be split by the reader.
    c.triangulate = true;
    c.vertex_color = false;
    return c;
}

bool finish(tinyobj::ObjReader const& reader, bool parsed, std::string const& textureFolder, Model& model,
            std::string& error) {
    if (!parsed || !reader.Valid()) {
        error = reader.Error().empty() ? "not a model" : reader.Error();
        // Trailing line ends are cut so that load can set the message into a line of its own.
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) {
            error.pop_back();
        }
        return false;
    }
    return build(reader.GetAttrib(), reader.GetShapes(), reader.GetMaterials(), textureFolder, model, error);
}

} // namespace

// There is no folder here, so texture names stay as the material text gives them, and nothing
// checks that the files exist.
bool parse(std::string const& objText, std::string const& mtlText, Model& model, std::string& error) {
    tinyobj::ObjReader reader;
    bool const parsed = reader.ParseFromString(objText, mtlText, config());
    return finish(reader, parsed, "", model, error);
}

bool load(std::string const& path, Model& model, std::string& error) {
    std::string text;
    // Read only to tell a file that cannot be opened from one that is malformed; the text is not
    // used further, as the reader opens the path itself.
    if (!readWhole(path, text)) {
        error = "Could not open model " + path;
        return false;
    }
    std::filesystem::path const folder = std::filesystem::path(path).parent_path();
    // "models/cube.obj" gives "models/", and a bare "cube.obj" gives an empty prefix, which leaves
    // texture names relative to the working directory. The material search path spells that
    // directory as "./".
    std::string const prefix = folder.empty() ? std::string() : folder.string() + "/";
    tinyobj::ObjReaderConfig c = config();
    c.mtl_search_path = prefix.empty() ? std::string("./") : prefix;
    tinyobj::ObjReader reader;
    bool const parsed = reader.ParseFromFile(path, c);
    if (!finish(reader, parsed, prefix, model, error)) {
        error = "Could not load model " + path + ": " + error;
        return false;
    }
    // A material whose file is missing leaves its faces plain, and the reader only warns; a
    // model drawn without the materials it names is not the model asked for.
    if (reader.Warning().find("Material file [") != std::string::npos ||
        reader.Warning().find("Failed to load material file") != std::string::npos) {
        // The test matches phrases from the reader's own warnings, so it has to be kept in step
        // with the library's wording.
        error = "Could not load model " + path + ": a material file it names is missing";
        return false;
    }
    for (Part const& part : model.parts) {
        std::error_code ignored;
        // The error_code overload does not throw; a path that cannot be examined counts as
        // missing. Parts without a texture are skipped.
        if (!part.textureFile.empty() && !std::filesystem::is_regular_file(part.textureFile, ignored)) {
            error = "Could not load model " + path + ": texture " + part.textureFile + " is missing";
            return false;
        }
    }
    return true;
}

} // namespace ModelFile
