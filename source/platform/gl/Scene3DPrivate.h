#pragma once

#include "BasicVector.h"

#include <vector>

class Camera;
struct ShaderLight;
class GLUquadric;
namespace BoundingBoxes {
class AdvancedBox;
}

// The OpenGL side of the 3D scene: projection and camera transform, lights, picking, render to
// texture, display lists and the immediate-mode shapes. Owned by Scene3D, which adds the shader.
class Scene3DPrivate {
public:
    static int const NB_LIGHTS = 8;

    // Initialises GLEW and logs what the driver offers; a failed initialisation or a driver
    // without GL_EXT_multi_draw_arrays is fatal.
    Scene3DPrivate();
    ~Scene3DPrivate();
    Scene3DPrivate(Scene3DPrivate const&) = delete;
    Scene3DPrivate& operator=(Scene3DPrivate const&) = delete;

    void set3DMode(Camera& camera);
    void set3DModeLookAtMode(CoreUtils::BasicVector<3, float> const& target, float distance, Camera& camera);
    // The modelview matrix right after the camera transform of the last set3DMode, column-major.
    float const* getCameraInfos() const { return m_cameraInfos; }
    bool areShadersSupported() const;
    bool isLightingEnabled() const;

    void configureLight(int i, bool enabled, CoreUtils::BasicVector<3, float> const& position,
                        float intensity);
    void updateLight();
    // A point light with a colour (diffuse and specular; its ambient part is half of it) and a
    // range beyond which it gives nothing (0: no limit). configureLight keeps white and no range.
    void configurePointLight(int i, bool enabled, CoreUtils::BasicVector<3, float> const& position,
                             CoreUtils::BasicVector<3, float> const& color, float range);
    // The sun: light travelling along direction (world units, need not be unit length).
    void setDirectionalLight(bool enabled, CoreUtils::BasicVector<3, float> const& direction,
                             CoreUtils::BasicVector<3, float> const& color);
    bool isDirectionalLightEnabled() const { return m_sunEnabled; }
    // The global ambient light is level x color (the described start is 0.5 x white); surfaces
    // receive it times the material's ambient factor 0.5.
    void setAmbientLight(float level, CoreUtils::BasicVector<3, float> const& color);
    CoreUtils::BasicVector<3, float> getAmbientLight() const { return m_ambient; }
    // The lights in use, in eye space of the last camera transform: the sun first, then the
    // switched-on slots in order.
    std::vector<ShaderLight> getShaderLights() const;
    CoreUtils::BasicVector<3, float> getShaderAmbient() const;
    CoreUtils::BasicVector<4, float> const& getLightPosition(int i) const { return m_lightPositions[i]; }
    bool isLightEnabled(int i) const { return m_lightEnabled[i]; }
    float getLightIntensity(int i) const { return m_lightIntensity[i]; }

    void pushPosition();
    void popPosition();
    void setPosition(CoreUtils::BasicVector<3, float> const& p);
    void movePosition(CoreUtils::BasicVector<3, float> const& d);
    void rotatePosition(float ax, float ay, float az);
    void scalePosition(float sx, float sy, float sz);
    CoreUtils::BasicVector<3, float> getPosition() const;
    void setWireframeMode(bool on);
    void setRenderOppositeFace(bool opposite);

    unsigned createAndBeginDrawList();
    void endDrawList();
    void callDrawList(unsigned id);
    void removeDrawList(unsigned id);

    // The caller has switched to 3D already; this clears, narrows the viewport to size x size and
    // sets a square projection. stopRenderToTexture copies that square into the texture.
    void startRenderToTexture(float, bool lighting, int size, Camera& camera);
    void stopRenderToTexture(unsigned textureId);

    // The caller has switched to 3D already; reads the depth at the centre of the window pixel
    // under a point of the 2D drawing space (virtual points while a virtual screen is active).
    CoreUtils::BasicVector<3, float>
    unprojectVirtualPosition(CoreUtils::BasicVector<2, int> const& virtualPos) const;
    // The ray from the camera through the centre of the window pixel under a virtual point, from
    // the camera and window alone (no GL state is read or changed). direction has length 1.
    void rayFromVirtualPosition(CoreUtils::BasicVector<2, int> const& virtualPos, Camera const& camera,
                                CoreUtils::BasicVector<3, float>& origin,
                                CoreUtils::BasicVector<3, float>& direction) const;

    // Culling. A box in the coordinates of the current modelview (what is about to be drawn)...
    bool isBoxVisible(CoreUtils::BasicVector<3, float> const& min,
                      CoreUtils::BasicVector<3, float> const& max) const;
    // ...or in world coordinates, placed by a transform (null: none), against the last set3DMode.
    bool isWorldBoxVisible(CoreUtils::BasicVector<3, float> const& min,
                           CoreUtils::BasicVector<3, float> const& max, float const* placement) const;
    void setCullingEnabled(bool enabled) { m_cullingEnabled = enabled; }
    bool isCullingEnabled() const { return m_cullingEnabled; }
    void addTrianglesDrawn(int n) { m_nbTrianglesDrawn += n; }
    // As Scene3D::get2DPosFrom3D: virtual points while a virtual screen is active.
    CoreUtils::BasicVector<2, int> get2DPosFrom3D(CoreUtils::BasicVector<3, float> const& p,
                                                  Camera const& camera) const;

    void setMaxVisibleDistance(float d) { m_maxVisibleDistance = d; }
    float getMaxVisibleDistance() const { return m_maxVisibleDistance; }
    int getNbTrianglesDrawn() const { return m_nbTrianglesDrawn; }

    // Immediate-mode shapes; face numbers follow Meshes3D::Cube3D::FaceId.
    void drawCube(CoreUtils::BasicVector<3, float> const& size, unsigned const* textures,
                  CoreUtils::BasicVector<3, float> const& texRepeat, bool inside);
    void drawCube2(CoreUtils::BasicVector<3, float> const& size, unsigned const* textures,
                   CoreUtils::BasicVector<3, float> const& texRepeat, bool inside, bool sharpAlpha);
    // Draws the face only when it may be visible from the camera; true when drawn.
    bool drawCubeFace(CoreUtils::BasicVector<3, float> const& size, unsigned texture,
                      CoreUtils::BasicVector<3, float> const& texRepeat, int face,
                      CoreUtils::BasicVector<3, float> const& position, bool, float horizontalFov,
                      Camera const& camera, float);
    void getVerticesAndTexCoordCube(CoreUtils::BasicVector<3, float>* vertices,
                                    CoreUtils::BasicVector<2, float>* texCoords,
                                    CoreUtils::BasicVector<3, float> const& texMin1,
                                    CoreUtils::BasicVector<3, float> const& texMax1,
                                    CoreUtils::BasicVector<3, float> const& texMin2,
                                    CoreUtils::BasicVector<3, float> const& texMax2,
                                    CoreUtils::BasicVector<3, float> const& halfSize, bool randomTexOffset);
    // A horizontal square in y = 0, turned by angles (degrees about x, then y, then z).
    void drawPlane(CoreUtils::BasicVector<2, float> const& size, int texture,
                   CoreUtils::BasicVector<2, float> const& texRepeat,
                   CoreUtils::BasicVector<3, float> const& angles, bool flipped);
    void drawQuad(CoreUtils::BasicVector<2, float> const& size,
                  CoreUtils::BasicVector<3, float> const* corners, unsigned texture,
                  CoreUtils::BasicVector<2, float> const& texRepeat);
    void drawCube5FacesWithIntPos(unsigned mainTexture, unsigned topTexture, unsigned bottomTexture,
                                  BoundingBoxes::AdvancedBox const& box, int halfDepth, bool withNormals);
    void drawFaceWithIntPos(unsigned texture, BoundingBoxes::AdvancedBox const& box, bool flipX, bool flipY);
    void drawCylinder(unsigned texture, float radius, float height, int slices, int stacks);
    void drawCylinderWithIntPos(unsigned texture, CoreUtils::BasicVector<2, int> const& position, float angle,
                                float radius, float height, int slices, int stacks);
    void draw3DSegment(CoreUtils::BasicVector<3, float> const& a, CoreUtils::BasicVector<3, float> const& b);
    void startDrawingTriangles(int texture);
    void stopDrawingTriangles();
    void drawTriangles_requireStartDrawing(std::vector<CoreUtils::BasicVector<3, float>> const& points,
                                           float scale);
    void drawTriangles(std::vector<CoreUtils::BasicVector<3, float>> const& points, int texture, float scale);

private:
    // Under the shader, switching 2D texturing off changes nothing: untextured drawing binds texture
    // name 0, which the shader draws as white, and gives the caller's texture back at the end
    // (unless another was bound meanwhile), as switching texturing off and on again would keep it.
    void startUntextured();
    void stopUntextured();
    void giveTextureZeroAWhiteTexel();

    void drawCubeFaces(CoreUtils::BasicVector<3, float> const& size, unsigned const* textures,
                       CoreUtils::BasicVector<3, float> const& texRepeat, bool inside, bool secondTexCoords);

    GLUquadric* m_quadric;
    float m_cameraInfos[16] = {};
    CoreUtils::BasicVector<4, float> m_lightPositions[NB_LIGHTS];
    bool m_lightEnabled[NB_LIGHTS];
    float m_lightIntensity[NB_LIGHTS];
    CoreUtils::BasicVector<3, float> m_lightColor[NB_LIGHTS];
    float m_lightRange[NB_LIGHTS];
    bool m_sunEnabled = false;
    CoreUtils::BasicVector<3, float> m_sunDirection{0.0f, -1.0f, 0.0f};
    CoreUtils::BasicVector<3, float> m_sunColor{1.0f, 1.0f, 1.0f};
    CoreUtils::BasicVector<3, float> m_ambient{0.5f, 0.5f, 0.5f};
    // Far plane of render-to-texture projections; the camera's far distance until set.
    float m_maxVisibleDistance = 1000.0f;
    int m_nbTrianglesDrawn = 0;
    // The projection of the last set3DMode, column-major, for culling against its frustum.
    float m_projection[16] = {};
    bool m_cullingEnabled = true;
    // The texture bound when untextured drawing started, while it lasts.
    bool m_untextured = false;
    unsigned m_textureBeforeUntextured = 0;
    // What untextured drawing binds: name 0 on the desktop; WebGL has no image for name 0, so a
    // texture of its own there.
    unsigned m_whiteTexture = 0;
};
