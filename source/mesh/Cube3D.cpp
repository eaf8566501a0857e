/*
 * Builds the vertices of axis-aligned boxes from two tables indexed by face number, one of corner
 * signs and one of normals. Positions and texture coordinates are computed separately but share
 * the vertex order of the corner table, so reordering a row there also means reordering the
 * texture cases written out vertex by vertex. A single face goes into a quad in one of two texture
 * layouts; a whole box goes into three parallel arrays, with a third mapping and an optional
 * random shift.
 */
#include "Cube3D.h"

#include "Utils.h"

namespace Meshes3D {

using Vec2 = CoreUtils::BasicVector<2, float>;
using Vec3 = CoreUtils::BasicVector<3, float>;

// Each array repeats its face's normal for the four vertices, three floats apiece; the functions
// below read just the first three.
const float Cube3D::normalsTop[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
const float Cube3D::normalsBottom[12] = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
const float Cube3D::normalsFront[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
const float Cube3D::normalsBack[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
const float Cube3D::normalsLeft[12] = {-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0};
const float Cube3D::normalsRight[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};

const CoreUtils::BasicVector<4, float> Cube3D::COLOR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);

namespace {

// Corner signs of each face, vertices 0..3, in FaceId order.
const signed char FACE_CORNERS[6][4][3] = {
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     // top
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, // bottom
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     // front
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, // back
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, // left
    {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     // right
};

// The face number indexes this table directly, so its entries must stay in FaceId order, like the
// rows of the corner table.
const float* const FACE_NORMALS[6] = {Cube3D::normalsTop,  Cube3D::normalsBottom, Cube3D::normalsFront,
                                      Cube3D::normalsBack, Cube3D::normalsLeft,   Cube3D::normalsRight};

// Moves from the center by plus or minus halfSize on each axis. Vertex 0 of the top face has signs
// (-1, 1, -1), so center (2, 3, 4) with half size 0.5 gives (1.5, 3.5, 3.5).
Vec3 corner(int face, int vertex, const Vec3& halfSize, const Vec3& center) {
    const signed char* sign = FACE_CORNERS[face][vertex];
    return Vec3(center.x() + sign[0] * halfSize.x(), center.y() + sign[1] * halfSize.y(),
                center.z() + sign[2] * halfSize.z());
}

// Texture coordinates of one face as a single quad: v is flipped (1 - v) because images are stored
// top row first.
void faceTexCoords(int face, const Vec3& m1, const Vec3& M1, const Vec3& m2, const Vec3& M2, Vec2 out[4]) {
    switch (face) {
    case Cube3D::FACE_TOP:
        // Vertices 0 and 3 lie at low z yet take the maximum z, so a z range of 0 to 0.25 gives v
        // = 0.75 at the low end and 1 at the high end.
        out[0] = Vec2(m2.x(), 1 - M2.z());
        out[1] = Vec2(m2.x(), 1 - m2.z());
        out[2] = Vec2(M2.x(), 1 - m2.z());
        out[3] = Vec2(M2.x(), 1 - M2.z());
        break;
    case Cube3D::FACE_BOTTOM:
        out[0] = Vec2(m1.x(), 1 - m1.z());
        out[1] = Vec2(M1.x(), 1 - m1.z());
        out[2] = Vec2(M1.x(), 1 - M1.z());
        out[3] = Vec2(m1.x(), 1 - M1.z());
        break;
    case Cube3D::FACE_FRONT:
        out[0] = Vec2(m1.x(), 1 - m1.y());
        out[1] = Vec2(M1.x(), 1 - m1.y());
        out[2] = Vec2(M1.x(), 1 - M1.y());
        out[3] = Vec2(m1.x(), 1 - M1.y());
        break;
    case Cube3D::FACE_BACK:
        // u is mirrored by 1 - x, which also moves a partial range: x from 0 to 0.25 gives u from
        // 1 down to 0.75.
        out[0] = Vec2(1 - m2.x(), 1 - M2.y());
        out[1] = Vec2(1 - M2.x(), 1 - M2.y());
        out[2] = Vec2(1 - M2.x(), 1 - m2.y());
        out[3] = Vec2(1 - m2.x(), 1 - m2.y());
        break;
    case Cube3D::FACE_LEFT:
        out[0] = Vec2(m1.z(), 1 - m1.y());
        out[1] = Vec2(M1.z(), 1 - m1.y());
        out[2] = Vec2(M1.z(), 1 - M1.y());
        out[3] = Vec2(m1.z(), 1 - M1.y());
        break;
    default:
        // Here u is reversed by swapping minimum and maximum instead, so a z range of 0 to 0.25
        // stays within 0 to 0.25.
        out[0] = Vec2(M2.z(), 1 - m2.y());
        out[1] = Vec2(M2.z(), 1 - M2.y());
        out[2] = Vec2(m2.z(), 1 - M2.y());
        out[3] = Vec2(m2.z(), 1 - m2.y());
        break;
    }
}

// Texture coordinates of one face with every face running the same way: u along x (z on the left
// and right faces), v along z on top and bottom and 1 - y on the sides, minimum at the low end.
void sameWayTexCoords(int face, const Vec3& m1, const Vec3& M1, const Vec3& m2, const Vec3& M2, Vec2 out[4]) {
    // The same split between the two texture boxes as in the classic layout, so a caller can
    // change layout without rearranging its boxes.
    const bool firstBox =
        face == Cube3D::FACE_BOTTOM || face == Cube3D::FACE_FRONT || face == Cube3D::FACE_LEFT;
    const Vec3& m = firstBox ? m1 : m2;
    const Vec3& M = firstBox ? M1 : M2;
    for (int v = 0; v < 4; ++v) {
        const signed char* sign = FACE_CORNERS[face][v];
        // Choosing by the corner's sign ties each value to a place on the box, not to a vertex
        // number, so this mapping follows the corner table by itself.
        const auto pick = [sign, &m, &M](int axis, float low, float high) {
            return sign[axis] < 0 ? low : high;
        };
        const float x = pick(0, m.x(), M.x());
        const float y = pick(1, m.y(), M.y());
        const float z = pick(2, m.z(), M.z());
        if (face == Cube3D::FACE_TOP || face == Cube3D::FACE_BOTTOM) {
            out[v] = Vec2(x, z);
        } else if (face == Cube3D::FACE_FRONT || face == Cube3D::FACE_BACK) {
            // With y from 2 to 3, v is -1 at the bottom edge and -2 at the top; values outside 0
            // to 1 are normal when the texture box is in world units.
            out[v] = Vec2(x, 1 - y);
        } else {
            out[v] = Vec2(z, 1 - y);
        }
    }
}

// Texture coordinates of a face inside the whole-box arrays, which are not flipped.
void boxTexCoords(int face, const Vec3& m1, const Vec3& M1, const Vec3& m2, const Vec3& M2, Vec2* out) {
    switch (face) {
    case Cube3D::FACE_TOP:
        // Both components run backwards here, u against x and v against z, whereas the single-face
        // classic mapping reverses only z.
        out[0] = Vec2(M2.x(), M2.z());
        out[1] = Vec2(M2.x(), m2.z());
        out[2] = Vec2(m2.x(), m2.z());
        out[3] = Vec2(m2.x(), M2.z());
        break;
    case Cube3D::FACE_BOTTOM:
        out[0] = Vec2(m1.x(), m1.z());
        out[1] = Vec2(M1.x(), m1.z());
        out[2] = Vec2(M1.x(), M1.z());
        out[3] = Vec2(m1.x(), M1.z());
        break;
    case Cube3D::FACE_FRONT:
        out[0] = Vec2(m1.x(), m1.y());
        out[1] = Vec2(M1.x(), m1.y());
        out[2] = Vec2(M1.x(), M1.y());
        out[3] = Vec2(m1.x(), M1.y());
        break;
    case Cube3D::FACE_BACK:
        // u grows with x on this face, opposite to the classic single-face mapping: x from 0 to
        // 0.25 gives 0.75 at low x and 1 at high x.
        out[0] = Vec2(1 - M2.x(), M2.y());
        out[1] = Vec2(1 - m2.x(), M2.y());
        out[2] = Vec2(1 - m2.x(), m2.y());
        out[3] = Vec2(1 - M2.x(), m2.y());
        break;
    case Cube3D::FACE_LEFT:
        out[0] = Vec2(m1.z(), m1.y());
        out[1] = Vec2(M1.z(), m1.y());
        out[2] = Vec2(M1.z(), M1.y());
        out[3] = Vec2(m1.z(), M1.y());
        break;
    default:
        out[0] = Vec2(M2.z(), m2.y());
        out[1] = Vec2(M2.z(), M2.y());
        out[2] = Vec2(m2.z(), M2.y());
        out[3] = Vec2(m2.z(), m2.y());
        break;
    }
}

// Adds one random offset to the 8 entries of two opposite faces. The second component is drawn
// first, which keeps boxes generated from a given seed identical to those of earlier releases.
void addRandomOffset(Vec2* firstOfEight, float rangeU, float rangeV) {
    const float v = Utils::random(rangeV);
    const float u = Utils::random(rangeU);
    // One shift for all eight entries moves the picture without stretching it and keeps the two
    // faces in step.
    for (int i = 0; i < 8; ++i) {
        firstOfEight[i] = Vec2(firstOfEight[i].x() + u, firstOfEight[i].y() + v);
    }
}

} // namespace

void Cube3D::getVerticesAndTexCoordCubeFace(FaceId face, BasicQuad* quad, const Vec3& texMin1,
                                            const Vec3& texMax1, const Vec3& texMin2, const Vec3& texMax2,
                                            const Vec3& halfSize, const Vec3& center,
                                            bool /*randomTexOffset*/, TexLayout layout) {
    // A face number out of range would read past the six-row tables; if the assertion returns, the
    // quad is left untouched.
    if (face < FACE_TOP || face > FACE_RIGHT) {
        Utils::assertion(false);
        return;
    }
    Vec2 tex[4];
    if (layout == TEX_SAME_WAY) {
        sameWayTexCoords(face, texMin1, texMax1, texMin2, texMax2, tex);
    } else {
        faceTexCoords(face, texMin1, texMax1, texMin2, texMax2, tex);
    }
    const float* normal = FACE_NORMALS[face];
    for (int v = 0; v < 4; ++v) {
        BasicVertex& vertex = quad->vertices[v];
        // The same v indexes corner and texture coordinate, which is what keeps the picture
        // attached to the right corner.
        const Vec3 position = corner(face, v, halfSize, center);
        vertex.position = float3(position.x(), position.y(), position.z());
        vertex.normal = float3(normal[0], normal[1], normal[2]);
        vertex.texCoord[0] = tex[v].x();
        vertex.texCoord[1] = tex[v].y();
    }
}

void Cube3D::getVerticesAndTexCoordCube(Vec3* vertices, Vec3* normals, Vec2* texCoords, const Vec3& texMin1,
                                        const Vec3& texMax1, const Vec3& texMin2, const Vec3& texMax2,
                                        const Vec3& halfSize, bool randomTexOffset) {
    const Vec3 origin(0.0f, 0.0f, 0.0f);
    for (int face = 0; face < 6; ++face) {
        const float* normal = FACE_NORMALS[face];
        for (int v = 0; v < 4; ++v) {
            // Vertex v of a face lands at 4 * face + v in all three arrays: vertex 2 of the back
            // face (3) is entry 14.
            vertices[4 * face + v] = corner(face, v, halfSize, origin);
            normals[4 * face + v] = Vec3(normal[0], normal[1], normal[2]);
        }
        boxTexCoords(face, texMin1, texMax1, texMin2, texMax2, texCoords + 4 * face);
    }
    if (randomTexOffset) {
        // Each call covers a face and the one after it in FaceId order: top and bottom are entries
        // 0 to 7, front and back 8 to 15, left and right 16 to 23. The order of the calls matters
        // as well, because it decides which random draw goes to which pair, and so what a given
        // seed produces.
        addRandomOffset(texCoords + 4 * FACE_TOP, texMax1.x(), texMax1.z());
        addRandomOffset(texCoords + 4 * FACE_FRONT, texMax1.x(), texMax1.y());
        addRandomOffset(texCoords + 4 * FACE_LEFT, texMax1.z(), texMax1.y());
    }
}

} // namespace Meshes3D
