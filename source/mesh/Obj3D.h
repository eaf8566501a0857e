#pragma once

#include "BasicVector.h"

#include <set>
#include <vector>

class Material;
class RenderGroup;
class VBOGroup;

/// Ready-made 3D objects: each builds its geometry once, uploads it to vertex buffers, and from
/// then on only draws, placed by its position, scale and angles.
namespace Obj3D {

/// Anything the 3D scene can sort by distance and draw.
class Drawable3DObject {
public:
    virtual float distanceToCamera() const = 0;
    virtual bool isVisibleByCamera() const = 0;
    virtual bool containsTransparency() const = 0;
    virtual void draw() const = 0;
    virtual ~Drawable3DObject() = default;
    virtual std::vector<const VBOGroup*> getVBOGroups() const = 0;

    /// Draws every object, in the set's (address) order.
    static void drawBunchOfDrawable3DObjects(std::set<Drawable3DObject*> objects);
};

/// A drawable object placed by its position, scale and angles.
class Obj3DAbstract : public Drawable3DObject {
public:
    float distanceToCamera() const override;
    /// Whether the box around the object's geometry, placed as drawn, may be in the view of the
    /// scene's last set3DMode.
    bool isVisibleByCamera() const override;
    bool containsTransparency() const override { return false; }
    /// Draws at the object's placement and leaves the scene's current position as it found it.
    void draw() const override;
    virtual void removeFromPicking() = 0;
    /// Draws the buffers at the scene's current transform.
    virtual void drawNoPos() const = 0;

    CoreUtils::BasicVector<3, float> m_position{0.0f, 0.0f, 0.0f};
    CoreUtils::BasicVector<3, float> m_scale{1.0f, 1.0f, 1.0f};
    CoreUtils::BasicVector<3, float> m_angle{0.0f, 0.0f, 0.0f};
    bool m_useLighting = true;
    /// Overrides m_useLighting: the object is drawn unlit.
    bool m_noLighting = false;
};

/// A textured box centred on its position: one texture on all faces, or one per face in FaceId
/// order.
class ObjCuboid : public Obj3DAbstract {
public:
    ObjCuboid(const char* textureFileName, const CoreUtils::BasicVector<3, float>& size);
    ObjCuboid(const char** textureFileNames, const CoreUtils::BasicVector<3, float>& size);
    /// The materials stay the caller's and must outlive the cuboid.
    ObjCuboid(const Material** materials, const CoreUtils::BasicVector<3, float>& size);
    ~ObjCuboid() override;

    ObjCuboid(const ObjCuboid&) = delete;
    ObjCuboid& operator=(const ObjCuboid&) = delete;

    std::vector<const VBOGroup*> getVBOGroups() const override;
    void removeFromPicking() override;
    void drawNoPos() const override;

private:
    void release();
    /// One quad per face, face i with faceMaterials[i], in FaceId order.
    void buildFaces(const std::vector<const Material*>& faceMaterials,
                    const CoreUtils::BasicVector<3, float>& size);

    RenderGroup* m_renderGroup = nullptr;
    std::vector<Material*> m_ownMaterials;
    std::vector<const Material*> m_materials;
};

/// A textured unit sphere (scaled by m_scale), the picture wrapped round it by longitude and
/// latitude (Meshes3D::Sphere3D): its top row at the north pole (0, 0, 1).
class ObjSphere : public Obj3DAbstract {
public:
    ObjSphere(const char* textureFileName, int nbDivisions);
    ~ObjSphere() override;

    ObjSphere(const ObjSphere&) = delete;
    ObjSphere& operator=(const ObjSphere&) = delete;

    std::vector<const VBOGroup*> getVBOGroups() const override;
    void removeFromPicking() override;
    void drawNoPos() const override;

private:
    void release();

    VBOGroup* m_vboGroup = nullptr;
    Material* m_material = nullptr;
};

/// A single textured 2 x 2 square facing up, at height 1 above its position.
class ObjFaceOrientedToTheTop : public Obj3DAbstract {
public:
    explicit ObjFaceOrientedToTheTop(const char* textureFileName);
    ~ObjFaceOrientedToTheTop() override;

    ObjFaceOrientedToTheTop(const ObjFaceOrientedToTheTop&) = delete;
    ObjFaceOrientedToTheTop& operator=(const ObjFaceOrientedToTheTop&) = delete;

    std::vector<const VBOGroup*> getVBOGroups() const override;
    void removeFromPicking() override;
    void drawNoPos() const override;

private:
    void release();

    std::vector<Material*> m_ownMaterials;
    RenderGroup* m_renderGroup = nullptr;
};

} // namespace Obj3D
