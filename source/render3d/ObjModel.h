#pragma once

#include "Obj3D.h"
#include "TextureSampling.h"

#include <string>
#include <vector>

class Material;

namespace Obj3D {

/// A model read from a Wavefront OBJ file (with its MTL materials and their pictures), uploaded
/// to vertex buffers, one per material, and drawn like the other objects. A file that cannot be
/// read raises the engine's fatal error with the reason; ModelFile::load tells it without.
class ObjModel : public Obj3DAbstract {
public:
    explicit ObjModel(std::string const& path, TextureSampling const& sampling = TextureSampling());
    ~ObjModel() override;

    ObjModel(ObjModel const&) = delete;
    ObjModel& operator=(ObjModel const&) = delete;

    std::vector<const VBOGroup*> getVBOGroups() const override;
    void removeFromPicking() override;
    void drawNoPos() const override;

    int getTriangleCount() const { return m_triangleCount; }
    int getNbMaterials() const { return static_cast<int>(m_materials.size()); }

private:
    void release();

    VBOGroup* m_vboGroup = nullptr;
    std::vector<Material*> m_materials;
    int m_triangleCount = 0;
};

} // namespace Obj3D
