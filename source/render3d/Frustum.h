#pragma once

#include "BasicVector.h"

/// Column-major 4 x 4 matrix helpers for culling: what the camera can see is the box -w..w of
/// clip space, and a box is hidden when all its corners lie beyond one of its six sides.
namespace Frustum {

/// out = a x b (out may not alias a or b).
void multiply(float const* a, float const* b, float* out);

/// Whether any part of the box min..max, taken through the clip transform mvp (projection x
/// modelview), may be in view. Conservative: a box near a corner of the view may pass.
bool isBoxVisible(float const* mvp, CoreUtils::BasicVector<3, float> const& min,
                  CoreUtils::BasicVector<3, float> const& max);

/// The transform of Scene3D::setPositionAndScaleAndAngle without the camera: translate, rotate
/// about x, y, z (degrees), then scale.
void placement(CoreUtils::BasicVector<3, float> const& position,
               CoreUtils::BasicVector<3, float> const& scale, CoreUtils::BasicVector<3, float> const& angles,
               float* out);

} // namespace Frustum
