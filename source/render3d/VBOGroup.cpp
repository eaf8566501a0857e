/*
 * Keeps vertex buffers in two lists, opaque and transparent, so they can be drawn in an order that
 * blends correctly. Inserting geometry also grows a bounding box, counts triangles and, while the
 * group is pickable, keeps a copy of the positions on the CPU. Drawing tests the box against the
 * view first; picking casts a ray through the copied triangles and needs no drawn depth.
 */
#include "VBOGroup.h"

#include "BasicQuad.h"
#include "BasicVertex.h"
#include "CoreUtils.h"
#include "Engine.h"
#include "Material.h"
#include "Scene3D.h"
#include "Utils.h"
#include "VBOWithTexture.h"

#include <algorithm>
#include <cmath>

// Frees the buffers but not their materials, which stay with whoever inserted them.
VBOGroup::~VBOGroup() {
    for (VBOWithTexture* entry : m_opaqueVBOs) {
        delete entry;
    }
    for (VBOWithTexture* entry : m_transparentVBOs) {
        delete entry;
    }
}

// The list is chosen once, at insertion; a material that changes its transparency later does not
// move its buffer.
void VBOGroup::add(Material const* material, VBOWithTexture* entry) {
    if (material->containsTransparency()) {
        m_transparentVBOs.push_back(entry);
    } else {
        m_opaqueVBOs.push_back(entry);
    }
}

namespace {

using Vec3 = CoreUtils::BasicVector<3, float>;

Vec3 positionOf(Meshes3D::BasicVertex const& v) {
    return Vec3(v.position.x, v.position.y, v.position.z);
}

Scene3D* currentScene() {
    Engine* const engine = Engine::instance();
    return engine != nullptr ? engine->getScene3DMgr() : nullptr;
}

} // namespace

// The first vertex sets both corners, since starting from zero would pull the origin into the box.
// Example: (2, 5, 1) then (4, 3, 1) gives min (2, 3, 1) and max (4, 5, 1).
void VBOGroup::grow(Meshes3D::BasicVertex const& v) {
    Vec3 const p = positionOf(v);
    if (!m_hasBounds) {
        m_min = p;
        m_max = p;
        m_hasBounds = true;
        return;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        m_min[k] = std::min(m_min[k], p[k]);
        m_max[k] = std::max(m_max[k], p[k]);
    }
}

void VBOGroup::insert(Material const* material, int nbQuads, Meshes3D::BasicQuad const* quads) {
    Utils::assertion(quads != nullptr && nbQuads > 0);
    for (int q = 0; q < nbQuads; ++q) {
        Meshes3D::BasicVertex const* v = quads[q].vertices;
        for (int k = 0; k < 4; ++k) {
            grow(v[k]);
        }
        if (m_pickable) {
            // Splits the quad along the diagonal from corner 0 to corner 2, so 10 quads give 20
            // triangles and 60 pick points, against 40 vertices.
            for (int k : {0, 1, 2, 0, 2, 3}) {
                m_pickTriangles.push_back(positionOf(v[k]));
            }
        }
    }
    m_triangleCount += nbQuads * 2;
    add(material, new VBOWithTexture(nbQuads, quads, material));
    m_vertexCount += nbQuads * 4;
    Utils::print(Utils::LogLevel::DEBUG, "VBOGroup: added VBO from quads\n");
}

void VBOGroup::insert(Material const* material, int nbVertices, Meshes3D::BasicVertex const* vertices) {
    Utils::assertion(vertices != nullptr && nbVertices > 0);
    for (int i = 0; i < nbVertices; ++i) {
        grow(vertices[i]);
        // Rounds down to whole triangles, because intersectRay reads the list in threes: of 8
        // vertices only 6 are copied, though all 8 grow the box. A stray vertex would shift every
        // triangle inserted later.
        if (m_pickable && i < nbVertices / 3 * 3) {
            m_pickTriangles.push_back(positionOf(vertices[i]));
        }
    }
    m_triangleCount += nbVertices / 3;
    add(material, new VBOWithTexture(nbVertices, vertices, material));
    m_vertexCount += nbVertices;
    Utils::print(Utils::LogLevel::DEBUG, "VBOGroup: added VBO from vertices\n");
}

// Must stay a strict comparison, as std::sort requires: equal distances give false both ways.
bool VBOGroup::compareDistFarToNear(VBOWithTexture const* a, VBOWithTexture const* b) {
    return b->getDistanceToCamera() < a->getDistanceToCamera();
}

// Also adds the group's triangles to the scene's count, so call it once per draw. Without a scene
// or bounds there is nothing to test, and the group is kept.
bool VBOGroup::keptByCulling() const {
    Scene3D* const scene = currentScene();
    if (scene == nullptr) {
        return true;
    }
    if (scene->isCullingEnabled() && m_hasBounds && !scene->isBoxVisible(m_min, m_max)) {
        return false;
    }
    scene->addTrianglesDrawn(m_triangleCount);
    return true;
}

bool VBOGroup::getBounds(Vec3& min, Vec3& max) const {
    min = m_min;
    max = m_max;
    return m_hasBounds;
}

// Swapping with an empty vector gives the memory back, which clear() need not do. Later inserts
// copy no positions either, while drawing and bounds go on as before.
void VBOGroup::removeFromPicking() {
    m_pickable = false;
    std::vector<Vec3>().swap(m_pickTriangles);
}

// Gives the nearest hit in multiples of direction's length, or 0 with a false result. Example:
// triangle (0,0,0), (1,0,0), (0,1,0) with a ray from (0.25, 0.25, 5) along (0, 0, -1) gives det =
// 1, u = v = 0.25 and t = 5.
bool VBOGroup::intersectRay(Vec3 const& origin, Vec3 const& direction, float& distance) const {
    // Moller-Trumbore, both sides: a face seen from behind still stops the ray.
    bool found = false;
    float best = 0.0f;
    // Written as i + 2 because size() - 2 would wrap around on an empty list.
    for (std::size_t i = 0; i + 2 < m_pickTriangles.size(); i += 3) {
        Vec3 const& a = m_pickTriangles[i];
        Vec3 const e1 = m_pickTriangles[i + 1] - a;
        Vec3 const e2 = m_pickTriangles[i + 2] - a;
        Vec3 const p = CoreUtils::crossProduct(direction, e2);
        float const det = CoreUtils::dotProduct(e1, p);
        // A determinant near zero means the ray runs parallel to the triangle or the triangle has
        // no area; dividing by it would give useless values.
        if (std::fabs(det) < 1e-12f) {
            continue;
        }
        float const inv = 1.0f / det;
        Vec3 const s = origin - a;
        float const u = CoreUtils::dotProduct(s, p) * inv;
        if (u < 0.0f || u > 1.0f) {
            continue;
        }
        Vec3 const q = CoreUtils::crossProduct(s, e1);
        float const v = CoreUtils::dotProduct(direction, q) * inv;
        if (v < 0.0f || u + v > 1.0f) {
            continue;
        }
        float const t = CoreUtils::dotProduct(e2, q) * inv;
        // A negative t lies behind the origin. The found flag is needed because best starts at 0,
        // which no later hit could undercut.
        if (t >= 0.0f && (!found || t < best)) {
            best = t;
            found = true;
        }
    }
    distance = best;
    return found;
}

// The triangles are tested in the coordinates they were inserted with; no placement is applied to
// them. hit is written only when the result is true.
bool VBOGroup::pick(CoreUtils::BasicVector<2, int> const& virtualPos, Vec3& hit) const {
    Scene3D* const scene = currentScene();
    if (scene == nullptr || !m_pickable) {
        return false;
    }
    Vec3 origin, direction;
    scene->get3DRayFrom2D(virtualPos, origin, direction);
    float distance = 0.0f;
    if (!intersectRay(origin, direction, distance)) {
        return false;
    }
    hit = origin + direction * distance;
    return true;
}

// A miss gives the origin, which looks the same as a hit there; use pick to tell them apart.
Vec3 VBOGroup::get3DPosFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos) const {
    Vec3 hit(0.0f, 0.0f, 0.0f);
    return pick(virtualPos, hit) ? hit : Vec3(0.0f, 0.0f, 0.0f);
}

void VBOGroup::draw(CoreUtils::BasicVector<3, float> const& cameraPosition, bool shadowed) const {
    if (!keptByCulling()) {
        return;
    }
    for (VBOWithTexture const* entry : m_opaqueVBOs) {
        entry->draw(shadowed);
    }
    // The distances are stored in the entries before sorting, because the comparison only reads
    // them. Transparent buffers come after the opaque ones and from far to near, so each blends
    // over what lies behind it.
    for (VBOWithTexture* entry : m_transparentVBOs) {
        entry->computeDistanceToCamera(cameraPosition);
    }
    std::sort(m_transparentVBOs.begin(), m_transparentVBOs.end(), compareDistFarToNear);
    for (VBOWithTexture const* entry : m_transparentVBOs) {
        entry->draw(shadowed);
    }
}

// Draws the opaque buffers of all kept groups before any transparent one, then sorts the
// transparent ones together; drawing group by group would blend wrongly where groups overlap.
// Culling is decided once per group, up front, so its triangles are counted once.
void VBOGroup::drawBunchOfVBOGroups(CoreUtils::BasicVector<3, float> const& cameraPosition,
                                    std::vector<VBOGroup const*> const& groups) {
    std::vector<VBOWithTexture*> transparent;
    std::vector<VBOGroup const*> kept;
    for (VBOGroup const* group : groups) {
        if (group->keptByCulling()) {
            kept.push_back(group);
        }
    }
    for (VBOGroup const* group : kept) {
        for (VBOWithTexture const* entry : group->m_opaqueVBOs) {
            entry->draw(false);
        }
    }
    for (VBOGroup const* group : kept) {
        for (VBOWithTexture* entry : group->m_transparentVBOs) {
            entry->computeDistanceToCamera(cameraPosition);
            transparent.push_back(entry);
        }
    }
    std::sort(transparent.begin(), transparent.end(), compareDistFarToNear);
    for (VBOWithTexture const* entry : transparent) {
        entry->draw(false);
    }
}
