// The immediate-mode shapes of Scene3DPrivate, kept apart from its state and transforms.

#include "Scene3DPrivate.h"

#include "BoundingBoxes.h"
#include "Camera.h"
#include "CoreUtils.h"
#include "Cube3D.h"
#include "MathUtils.h"

#include <GL/glew.h>
#include <GL/glu.h>

namespace {

using Vec2 = CoreUtils::BasicVector<2, float>;
using Vec3 = CoreUtils::BasicVector<3, float>;

// Draws cubes, planes, quads, box faces, cylinders, segments and triangle lists into the current
// OpenGL context, placed by the modelview matrix in force. The cubes come from tables: a Face
// gives the normal and the corner signs, a second table picks the texture coordinates, and the
// size and repeat asked for scale them. Cubes, planes, quads and box faces open with begin(), note
// a normal and send corners through vertex(), so they share one pending normal; segments and
// triangle lists call GL directly, and cylinders go through GLU. Textures, wireframe mode and
// matrices are changed outside a glBegin..glEnd pair, because GL rejects those calls inside one.
struct Face {
    // The axis a face lies across: 0 x, 1 y, 2 z.
    int ownAxis;
    float normal[3];
    int corners[4][3];
};

// Faces in Cube3D::FaceId order; corners as signs of the half size, counter-clockwise from outside.
Face const FACES[6] = {
    {1, {0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {1, {0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
    {2, {0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {2, {0, 0, -1}, {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}},
    {0, {-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    {0, {1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
};

// Texture coordinates of each corner as (component of the repeat vector or none): 0 x, 1 y, 2 z,
// -1 for 0. The first table serves drawCube and drawCubeFace, the second drawCube2.
int const TEX_FIRST[6][4][2] = {
    {{0, 2}, {0, -1}, {-1, -1}, {-1, 2}}, {{0, 2}, {-1, 2}, {-1, -1}, {0, -1}},
    {{-1, 1}, {0, 1}, {0, -1}, {-1, -1}}, {{0, -1}, {-1, -1}, {-1, 1}, {0, 1}},
    {{-1, 1}, {2, 1}, {2, -1}, {-1, -1}}, {{2, 1}, {2, -1}, {-1, -1}, {-1, 1}},
};
// Against the first table, the four side faces have t reversed, the top face s, and the bottom
// face both. The first corner of the top face, for example, has (x, z) of the repeat there and (0,
// z) here. Entries pair with FACES by face and corner index, so reordering one table means
// reordering all three.
int const TEX_SECOND[6][4][2] = {
    {{-1, 2}, {-1, -1}, {0, -1}, {0, 2}}, {{-1, -1}, {0, -1}, {0, 2}, {-1, 2}},
    {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}}, {{0, 1}, {-1, 1}, {-1, -1}, {0, -1}},
    {{-1, -1}, {2, -1}, {2, 1}, {-1, 1}}, {{2, -1}, {2, 1}, {-1, 1}, {-1, -1}},
};

// The negative test has to come before the cast: -1 as a size_t would index far outside the
// vector.
float component(Vec3 const& v, int axis) {
    return axis < 0 ? 0.0f : v[static_cast<size_t>(axis)];
}

// With a repeat of (2, 3, 4), entry {0, 2} gives (2, 4) and {0, -1} gives (2, 0).
Vec2 texCoord(int const (&entry)[2], Vec3 const& repeat) {
    return Vec2(component(repeat, entry[0]), component(repeat, entry[1]));
}

// The result is relative to the cube's centre: half sizes (1, 2, 3) put the top face's first
// corner, signs (-1, 1, -1), at (-1, 2, -3).
Vec3 corner(Face const& face, int i, Vec3 const& half) {
    return Vec3(face.corners[i][0] * half.x(), face.corners[i][1] * half.y(), face.corners[i][2] * half.z());
}

// A browser's GL emulation takes every vertex of a glBegin..glEnd with the attributes its first
// vertex had, in that order: a normal given once for a face would shift the vertices after it. So
// the face's normal goes out again with each vertex, which desktop GL takes as the same state.
Vec3 s_normal;
// False until normal() is called after the latest begin(); while false, vertex() sends no normal
// and GL's current one applies.
bool s_withNormal = false;

// Forgetting the pending normal here keeps a shape that gives none from sending the previous
// shape's.
void begin(GLenum mode) {
    s_withNormal = false;
    glBegin(mode);
}

// Nothing reaches GL here; the normal goes out with the vertex() calls that follow. It must
// therefore come after begin(), which would clear it, and a direct glVertex3f does not pick it up.
void normal(float x, float y, float z) {
    s_normal = Vec3(x, y, z);
    s_withNormal = true;
}

// glVertex3f comes last because it is the call that emits the vertex, with whatever normal and
// texture coordinate are current by then.
void vertex(Vec2 const& t, Vec3 const& p) {
    if (s_withNormal) {
        glNormal3f(s_normal.x(), s_normal.y(), s_normal.z());
    }
    glTexCoord2f(t.x(), t.y());
    glVertex3f(p.x(), p.y(), p.z());
}

// The face drawCubeFace is working on, handed to the visibility test.
Vec3 ptCheck[4];
// Both arrays are file-wide and overwritten by each drawCubeFace that gets past its range check,
// so their contents are good only for that call.
Vec2 ptTextureCoordinates[4];

// Draws the face unless all its corners are clearly out of sight: a corner in front of the camera
// inside the horizontal field of view draws it, and so does a face with one corner beside the view
// and another behind the camera (it may cross the view between them).
bool renderPlaneCheckOutOfRange(Vec3 const* corners, Vec2 const* texCoords, Vec3 const& position,
                                float horizontalFov, Camera const& camera) {
    // These two flags gather over the corners, so the one beside the view and the one behind the
    // camera may come in either order.
    bool beside = false;
    bool behind = false;
    bool visible = false;
    // Degrees to radians, halved: a field of view of 90 gives about 0.785 to either side.
    float const half = (horizontalFov / 2.0f) * 0.017453292f;
    for (int i = 0; i < 4 && !visible; ++i) {
        Vec3 const c = camera.convertPositionInCameraCoordinates(position + corners[i]);
        float const depth = -c.z();
        // The camera looks along -z, so depth is positive in front. Corners up to 5 units behind
        // the camera still take the angle test: c.z() = 3 gives depth -3 and is tested, c.z() = 6
        // gives -6 and counts as behind.
        if (depth >= -5.0f) {
            Vec3 const spherical = CoreUtils::getSphericalCoordinatesFrom3DCoordinates(c);
            float const a = MathUtils::getAngleInPiRange(spherical.z() + 1.5707964f);
            if (-half < a && a < half) {
                visible = true;
            } else {
                beside = true;
            }
        } else {
            behind = true;
        }
        visible = visible || (beside && behind);
    }
    // Four corners behind the camera end here, with no vertex sent.
    if (!visible) {
        return false;
    }
    // The corners go out without position, which the test above had to add itself: the caller has
    // already translated the modelview matrix by it.
    for (int i = 0; i < 4; ++i) {
        vertex(texCoords[i], corners[i]);
    }
    return true;
}

// The order of the arguments decides which way the normal points; swapping them turns it round.
// The length is left as crossProduct returns it.
void normalOf(Vec3 const& u, Vec3 const& v) {
    Vec3 const n = CoreUtils::crossProduct(u, v);
    normal(n.x(), n.y(), n.z());
}

void vertexAt(BoundingBoxes::Point const& p, int z, float s, float t) {
    vertex(Vec2(s, t), Vec3(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(z)));
}

} // namespace

// textures is either null or an array of six names in FACES order. With inside set, each face
// takes its texture along to the opposite side, so textures[0], the top face's, ends up at y =
// -half.y().
void Scene3DPrivate::drawCubeFaces(Vec3 const& size, unsigned const* textures, Vec3 const& texRepeat,
                                   bool inside, bool secondTexCoords) {
    Vec3 const half = size / 2.0f;
    float const side = inside ? -1.0f : 1.0f;
    unsigned bound = 0;
    if (textures == nullptr) {
        setWireframeMode(true);
    } else {
        bound = textures[0];
        glBindTexture(GL_TEXTURE_2D, bound);
    }
    // An untextured cube is its edges: each face a loop of lines, as WebGL has no line polygon mode.
    bool const edges = textures == nullptr;
    // Wireframe mode and the first texture are set before this, since neither may change once the
    // primitive is open.
    begin(edges ? GL_LINE_LOOP : GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        // Testing edges before the textures keeps textures[f] from being read when the pointer is
        // null. Each face needs a loop of its own, or a line would join it to the next.
        if (f > 0 && edges) {
            glEnd();
            begin(GL_LINE_LOOP);
        } else if (f > 0 && textures[f] != bound) {
            // A texture cannot be bound between glBegin and glEnd, so a change closes the run of
            // quads and opens another. Names {5, 5, 5, 7, 7, 7} take two runs, and six equal names
            // take one.
            glEnd();
            bound = textures[f];
            glBindTexture(GL_TEXTURE_2D, bound);
            begin(GL_QUADS);
        }
        Face const& face = FACES[f];
        // The normal holds for the inside case too: the top face, moved to the bottom, still
        // points up, which is into the box.
        normal(face.normal[0], face.normal[1], face.normal[2]);
        for (int i = 0; i < 4; ++i) {
            Vec3 p = corner(face, i, half);
            // Inside, the face moves to the opposite side and keeps its winding: seen from within.
            p[static_cast<size_t>(face.ownAxis)] *= side;
            vertex(texCoord(secondTexCoords ? TEX_SECOND[f][i] : TEX_FIRST[f][i], texRepeat), p);
        }
    }
    glEnd();
    if (textures == nullptr) {
        setWireframeMode(false);
    }
}

void Scene3DPrivate::drawCube(Vec3 const& size, unsigned const* textures, Vec3 const& texRepeat,
                              bool inside) {
    drawCubeFaces(size, textures, texRepeat, inside, false);
}

// sharpAlpha keeps only fragments with alpha above 0.9 while the cube is drawn. The threshold is
// then set to 0.1, not to a value read beforehand, so later drawing meets 0.1 whatever was set
// before the call.
void Scene3DPrivate::drawCube2(Vec3 const& size, unsigned const* textures, Vec3 const& texRepeat, bool inside,
                               bool sharpAlpha) {
    if (sharpAlpha) {
        glAlphaFunc(GL_GREATER, 0.9f);
    }
    drawCubeFaces(size, textures, texRepeat, inside, true);
    if (sharpAlpha) {
        glAlphaFunc(GL_GREATER, 0.1f);
    }
}

bool Scene3DPrivate::drawCubeFace(Vec3 const& size, unsigned texture, Vec3 const& texRepeat, int face,
                                  Vec3 const& position, bool, float horizontalFov, Camera const& camera,
                                  float) {
    // An unknown face returns before any GL state or matrix is touched.
    if (face < 0 || face > 5) {
        return false;
    }
    Vec3 const half = size / 2.0f;
    // position is the cube's centre. The matrix is moved here and moved back below instead of
    // being pushed, so each way out after this line has to pass the opposite translation.
    glTranslatef(position.x(), position.y(), position.z());
    if (texture == 0) {
        setWireframeMode(true);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    begin(texture == 0 ? GL_LINE_LOOP : GL_QUADS);
    normal(FACES[face].normal[0], FACES[face].normal[1], FACES[face].normal[2]);
    for (int i = 0; i < 4; ++i) {
        ptCheck[i] = corner(FACES[face], i, half);
        ptTextureCoordinates[i] = texCoord(TEX_FIRST[face][i], texRepeat);
    }
    // This sends the vertices as well as testing them, so it must stay between begin() and
    // glEnd(). When the face is out of sight the pair encloses nothing and draws nothing.
    bool const drawn =
        renderPlaneCheckOutOfRange(ptCheck, ptTextureCoordinates, position, horizontalFov, camera);
    if (drawn) {
        m_nbTrianglesDrawn += 2;
    }
    glEnd();
    glTranslatef(-position.x(), -position.y(), -position.z());
    if (texture == 0) {
        setWireframeMode(false);
    }
    return drawn;
}

void Scene3DPrivate::getVerticesAndTexCoordCube(Vec3* vertices, Vec2* texCoords, Vec3 const& texMin1,
                                                Vec3 const& texMax1, Vec3 const& texMin2, Vec3 const& texMax2,
                                                Vec3 const& halfSize, bool randomTexOffset) {
    // Cube3D also wants room for normals, four for each of six faces; they are dropped on return.
    Vec3 normals[24];
    Meshes3D::Cube3D::getVerticesAndTexCoordCube(vertices, normals, texCoords, texMin1, texMax1, texMin2,
                                                 texMax2, halfSize, randomTexOffset);
}

// A texture of -1 keeps whichever one is bound. size.y() runs along z: a size of (4, 2) covers x
// from -2 to 2 and z from -1 to 1 before the rotation.
void Scene3DPrivate::drawPlane(Vec2 const& size, int texture, Vec2 const& texRepeat, Vec3 const& angles,
                               bool flipped) {
    Vec2 const h = size / 2.0f;
    Vec2 const& t = texRepeat;
    if (texture != -1) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    }
    glPushMatrix();
    rotatePosition(angles.x(), angles.y(), angles.z());
    begin(GL_QUADS);
    if (!flipped) {
        normal(0.0f, 1.0f, 0.0f);
        vertex(Vec2(t.x(), t.y()), Vec3(-h.x(), 0.0f, -h.y()));
        vertex(Vec2(t.x(), 0.0f), Vec3(-h.x(), 0.0f, h.y()));
        vertex(Vec2(0.0f, 0.0f), Vec3(h.x(), 0.0f, h.y()));
        vertex(Vec2(0.0f, t.y()), Vec3(h.x(), 0.0f, -h.y()));
    } else {
        // The same corners keep the same texture coordinates but go round the other way, so the
        // front side faces down along with the normal.
        normal(0.0f, -1.0f, 0.0f);
        vertex(Vec2(t.x(), t.y()), Vec3(-h.x(), 0.0f, -h.y()));
        vertex(Vec2(0.0f, t.y()), Vec3(h.x(), 0.0f, -h.y()));
        vertex(Vec2(0.0f, 0.0f), Vec3(h.x(), 0.0f, h.y()));
        vertex(Vec2(t.x(), 0.0f), Vec3(-h.x(), 0.0f, h.y()));
    }
    glEnd();
    glPopMatrix();
}

// corners must hold four points in order around the quad; the first gets the full repeat and the
// third gets (0, 0).
void Scene3DPrivate::drawQuad(Vec2 const&, Vec3 const* corners, unsigned texture, Vec2 const& texRepeat) {
    Vec2 const coords[4] = {Vec2(texRepeat.x(), texRepeat.y()), Vec2(texRepeat.x(), 0.0f), Vec2(0.0f, 0.0f),
                            Vec2(0.0f, texRepeat.y())};
    glBindTexture(GL_TEXTURE_2D, texture);
    begin(GL_QUADS);
    normal(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        vertex(coords[i], corners[i]);
    }
    glEnd();
}

// Draws top, bottom, front, right and left, leaving z = -d open; the box's four points are the
// outline and d extends it both ways. Top and bottom have a texture each, the other three share
// one run of quads. Without withNormals, the vertices use GL's current normal. Texturing is left
// enabled on return.
void Scene3DPrivate::drawCube5FacesWithIntPos(unsigned mainTexture, unsigned topTexture,
                                              unsigned bottomTexture, BoundingBoxes::AdvancedBox const& box,
                                              int d, bool withNormals) {
    BoundingBoxes::Point const& lt = box.getLeftTopPoint();
    BoundingBoxes::Point const& rt = box.getRightTopPoint();
    BoundingBoxes::Point const& rb = box.getRightBottomPoint();
    BoundingBoxes::Point const& lb = box.getLeftBottomPoint();
    Vec3 const depth(0.0f, 0.0f, static_cast<float>(2 * d));
    auto edge = [](BoundingBoxes::Point const& to, BoundingBoxes::Point const& from, int z) {
        return Vec3(static_cast<float>(to.x() - from.x()), static_cast<float>(to.y() - from.y()),
                    static_cast<float>(z));
    };
    glEnable(GL_TEXTURE_2D);

    glBindTexture(GL_TEXTURE_2D, topTexture);
    begin(GL_QUADS);
    if (withNormals) {
        // The z parts cancel out of the product, leaving a normal in the xy plane. For lt (0, 0),
        // rt (10, 0) and d = 2, (10, 0, 4) x (0, 0, 4) is (0, -40, 0), which is outward where y
        // grows downwards.
        normalOf(edge(rt, lt, 2 * d), depth);
    }
    vertexAt(lt, -d, 0, 1);
    vertexAt(lt, d, 0, 0);
    vertexAt(rt, d, 1, 0);
    vertexAt(rt, -d, 1, 1);
    glEnd();

    glBindTexture(GL_TEXTURE_2D, bottomTexture);
    begin(GL_QUADS);
    if (withNormals) {
        // The same edge with and without depth gives the opposite sense to the top: for lb (0, 6),
        // rb (10, 6) and d = 2, (10, 0, 4) x (10, 0, 0) is (0, 40, 0).
        normalOf(edge(rb, lb, 2 * d), edge(rb, lb, 0));
    }
    vertexAt(lb, -d, 1, 1);
    vertexAt(rb, -d, 0, 1);
    vertexAt(rb, d, 0, 0);
    vertexAt(lb, d, 1, 0);
    glEnd();

    glBindTexture(GL_TEXTURE_2D, mainTexture);
    begin(GL_QUADS);
    if (withNormals) {
        normal(0.0f, 0.0f, 1.0f);
    }
    vertexAt(lb, d, 0, 1);
    vertexAt(rb, d, 1, 1);
    vertexAt(rt, d, 1, 0);
    vertexAt(lt, d, 0, 0);
    // A new pending normal between quads needs no new begin(); it applies from the next vertex on.
    if (withNormals) {
        normalOf(edge(rt, rb, 2 * d), edge(rt, rb, 0));
    }
    vertexAt(rb, -d, 1, 1);
    vertexAt(rt, -d, 1, 0);
    vertexAt(rt, d, 0, 0);
    vertexAt(rb, d, 0, 1);
    if (withNormals) {
        normalOf(edge(lt, lb, 2 * d), depth);
    }
    vertexAt(lb, -d, 0, 1);
    vertexAt(lb, d, 1, 1);
    vertexAt(lt, d, 1, 0);
    vertexAt(lt, -d, 0, 0);
    glEnd();
}

void Scene3DPrivate::drawFaceWithIntPos(unsigned texture, BoundingBoxes::AdvancedBox const& box, bool flipX,
                                        bool flipY) {
    // A flip swaps the two ends of a coordinate: with flipX the left corners get s = 1 and the
    // right ones 1 - 1 = 0.
    float const fx = flipX ? 1.0f : 0.0f;
    float const fy = flipY ? 1.0f : 0.0f;
    glBindTexture(GL_TEXTURE_2D, texture);
    begin(GL_QUADS);
    normal(0.0f, 0.0f, 1.0f);
    vertexAt(box.getLeftBottomPoint(), 0, fx, 1.0f - fy);
    vertexAt(box.getRightBottomPoint(), 0, 1.0f - fx, 1.0f - fy);
    vertexAt(box.getRightTopPoint(), 0, 1.0f - fx, fy);
    vertexAt(box.getLeftTopPoint(), 0, fx, fy);
    glEnd();
}

// The tube has no end caps and runs from z = 0 to z = height. GLU is given twice radius at both
// ends, so a radius of 3 draws one 6 units in radius.
void Scene3DPrivate::drawCylinder(unsigned texture, float radius, float height, int slices, int stacks) {
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, texture);
    gluCylinder(m_quadric, 2.0 * radius, 2.0 * radius, height, slices, stacks);
    glPopMatrix();
}

void Scene3DPrivate::drawCylinderWithIntPos(unsigned texture, CoreUtils::BasicVector<2, int> const& position,
                                            float angle, float radius, float height, int slices, int stacks) {
    // The last transform acts first on the vertices: the tube is centred on its axis, tilted by
    // angle (degrees), stood up from z to y, then moved to position. With angle 0 and height 10 it
    // reaches 5 units either way along y; with angle 90 it lies along x.
    glPushMatrix();
    glTranslatef(static_cast<float>(position.x()), static_cast<float>(position.y()), 0.0f);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-angle, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, -height / 2.0f);
    drawCylinder(texture, radius, height, slices, stacks);
    glPopMatrix();
}

void Scene3DPrivate::draw3DSegment(Vec3 const& a, Vec3 const& b) {
    bool const textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    // Read before startUntextured(), which could otherwise change the answer.
    bool const nested = m_untextured;
    startUntextured();
    glBegin(GL_LINES);
    glVertex3f(a.x(), a.y(), a.z());
    glVertex3f(b.x(), b.y(), b.z());
    glEnd();
    // Inside wireframe mode, the mode keeps texturing off and gives the texture back itself.
    if (!nested) {
        stopUntextured();
    }
    // Texturing that was off on entry is off again on exit, whatever the untextured calls left.
    if (!textured) {
        glDisable(GL_TEXTURE_2D);
    }
}

// Any negative texture means untextured. The primitive stays open on return, so only vertex data
// may be sent until stopDrawingTriangles().
void Scene3DPrivate::startDrawingTriangles(int texture) {
    if (texture < 0) {
        startUntextured();
    } else {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    }
    glBegin(GL_TRIANGLES);
}

void Scene3DPrivate::stopDrawingTriangles() {
    // The primitive has to be closed first, as the texture state cannot change inside it.
    // stopUntextured() is then called for textured runs as well.
    glEnd();
    stopUntextured();
}

// May be called repeatedly within one start and stop. Each list should hold a multiple of three
// points: 7 points count as 2 triangles, and the odd one would become the first corner of the next
// list's triangle while its texture corners start over. An empty list adds nothing.
void Scene3DPrivate::drawTriangles_requireStartDrawing(std::vector<Vec3> const& points, float scale) {
    static float const COORDS[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (size_t i = 0; i < points.size(); ++i) {
        glTexCoord2fv(COORDS[i % 3]);
        Vec3 const p = points[i] * scale;
        glVertex3f(p.x(), p.y(), p.z());
    }
    m_nbTrianglesDrawn += static_cast<int>(points.size() / 3);
}

// Opens and closes its own primitive, so it must not be called between startDrawingTriangles() and
// stopDrawingTriangles().
void Scene3DPrivate::drawTriangles(std::vector<Vec3> const& points, int texture, float scale) {
    startDrawingTriangles(texture);
    drawTriangles_requireStartDrawing(points, scale);
    stopDrawingTriangles();
}
