#pragma once

#include "BasicQuad.h"
#include "BasicVector.h"

namespace Meshes3D {

/// Geometry of an axis-aligned box, face by face. Every face runs counter-clockwise seen from
/// outside, so the right-hand rule on vertices 0, 1, 2 gives its normal.
class Cube3D {
public:
    enum FaceId {
        FACE_TOP = 0,
        FACE_BOTTOM = 1,
        FACE_FRONT = 2,
        FACE_BACK = 3,
        FACE_LEFT = 4,
        FACE_RIGHT = 5
    };

    static const float normalsTop[12];
    static const float normalsBottom[12];
    static const float normalsFront[12];
    static const float normalsBack[12];
    static const float normalsLeft[12];
    static const float normalsRight[12];

    static const CoreUtils::BasicVector<4, float> COLOR_WHITE;

    /// How a face's texture coordinates follow the box.
    /// - TEX_CLASSIC, the default: each face reads its texture box its own way; the top face reads
    ///   it backwards along z and the back and right faces run u against their axis.
    /// - TEX_SAME_WAY: every face runs the same way in world terms. u grows with x (with z on the
    ///   left and right faces); v grows with z on the top and bottom faces and falls with y on the
    ///   four sides (1 - y, so pictures stand upright). Each component is read from the texture
    ///   box's minimum at the box's low end. A texture box equal to the box's own extent thus
    ///   gives coordinates in world units that run on from one box to the next; the unit box
    ///   gives every face the whole picture. Seen from outside, the back, right and bottom faces
    ///   show it mirrored, the price of one mapping for the whole world.
    enum TexLayout { TEX_CLASSIC = 0, TEX_SAME_WAY = 1 };

    /// Fills position, normal and texture coordinates of one face of the box center ± halfSize;
    /// the colours are left to the caller. texMin1/texMax1 texture the bottom, front and left
    /// faces, texMin2/texMax2 the top, back and right ones, laid out as `layout` says.
    static void getVerticesAndTexCoordCubeFace(
        FaceId face, BasicQuad* quad, const CoreUtils::BasicVector<3, float>& texMin1,
        const CoreUtils::BasicVector<3, float>& texMax1, const CoreUtils::BasicVector<3, float>& texMin2,
        const CoreUtils::BasicVector<3, float>& texMax2, const CoreUtils::BasicVector<3, float>& halfSize,
        const CoreUtils::BasicVector<3, float>& center, bool randomTexOffset, TexLayout layout = TEX_CLASSIC);

    /// Fills 24 entries of each array (four per face, faces in FaceId order) for a box centred on
    /// the origin.
    static void getVerticesAndTexCoordCube(
        CoreUtils::BasicVector<3, float>* vertices, CoreUtils::BasicVector<3, float>* normals,
        CoreUtils::BasicVector<2, float>* texCoords, const CoreUtils::BasicVector<3, float>& texMin1,
        const CoreUtils::BasicVector<3, float>& texMax1, const CoreUtils::BasicVector<3, float>& texMin2,
        const CoreUtils::BasicVector<3, float>& texMax2, const CoreUtils::BasicVector<3, float>& halfSize,
        bool randomTexOffset);
};

} // namespace Meshes3D
