// Picking, rays and culling of the 3D scene.

#include "AppSetup.h"
#include "Camera.h"
#include "Frustum.h"
#include "ReplayDrawing.h"
#include "Scene3DPrivate.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

using Vec3 = CoreUtils::BasicVector<3, float>;

namespace {

// The window pixel under a point of the 2D drawing space, counted from the top left.
CoreUtils::BasicVector<2, int> windowPixel(CoreUtils::BasicVector<2, int> const& virtualPos) {
    return AppSetup::instance()->convertVirtualPositionToRealPosition(virtualPos);
}

} // namespace

Vec3 Scene3DPrivate::unprojectVirtualPosition(CoreUtils::BasicVector<2, int> const& virtualPos) const {
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    CoreUtils::BasicVector<2, int> const pixel = windowPixel(virtualPos);
    // Rows count from the bottom: the top row is height - 1. Depth is what was drawn at the
    // pixel's centre, so the point is un-projected from there too and lies on the face drawn.
    int const row = viewport[3] - 1 - pixel.y();
    GLfloat depth = 0.0f;
    ReplayDrawing::readingTheWindow(
        [&] { glReadPixels(pixel.x(), row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth); });
    GLdouble px = 0.0, py = 0.0, pz = 0.0;
    gluUnProject(pixel.x() + 0.5, row + 0.5, depth, modelview, projection, viewport, &px, &py, &pz);
    return Vec3(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
}

void Scene3DPrivate::rayFromVirtualPosition(CoreUtils::BasicVector<2, int> const& virtualPos,
                                            Camera const& camera, Vec3& origin, Vec3& direction) const {
    CoreUtils::BasicVector<2, int> const size = AppSetup::instance()->getWindowCurrentRealSize();
    CoreUtils::BasicVector<2, int> const pixel = windowPixel(virtualPos);
    double const w = size.x() > 0 ? size.x() : 1;
    double const h = size.y() > 0 ? size.y() : 1;
    // The perspective of set3DMode: the vertical field of view over the whole window.
    double const ndcX = 2.0 * (pixel.x() + 0.5) / w - 1.0;
    double const ndcY = 1.0 - 2.0 * (pixel.y() + 0.5) / h;
    double const t = std::tan(camera.getFieldOfView() * 0.5 * M_PI / 180.0);
    double const local[3] = {ndcX * t * (w / h), ndcY * t, -1.0};
    float rotation[16];
    camera.getMatrixNotConjugate(rotation);
    double world[3];
    for (int r = 0; r < 3; ++r) {
        world[r] = rotation[r] * local[0] + rotation[4 + r] * local[1] + rotation[8 + r] * local[2];
    }
    double const length = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
    origin = camera.getPosition();
    direction = Vec3(static_cast<float>(world[0] / length), static_cast<float>(world[1] / length),
                     static_cast<float>(world[2] / length));
}

bool Scene3DPrivate::isBoxVisible(Vec3 const& min, Vec3 const& max) const {
    float modelview[16];
    float projection[16];
    float mvp[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    Frustum::multiply(projection, modelview, mvp);
    return Frustum::isBoxVisible(mvp, min, max);
}

bool Scene3DPrivate::isWorldBoxVisible(Vec3 const& min, Vec3 const& max, float const* placement) const {
    float view[16];
    Frustum::multiply(m_projection, m_cameraInfos, view);
    if (placement == nullptr) {
        return Frustum::isBoxVisible(view, min, max);
    }
    float mvp[16];
    Frustum::multiply(view, placement, mvp);
    return Frustum::isBoxVisible(mvp, min, max);
}
