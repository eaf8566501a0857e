#pragma once

#include "BasicVector.h"
#include "Camera.h"

#include <map>
#include <string>
#include <vector>

class Scene3DPrivate;
class Shader;
namespace BoundingBoxes {
class AdvancedBox;
}

/// The engine's 3D drawing facade: one per engine, created when the window exists. A frame calls
/// set3DMode, places and draws objects, and returns to 2D drawing through the 2D scene. Angles are
/// degrees, distances world units.
class Scene3D {
public:
    Scene3D();
    ~Scene3D();
    Scene3D(Scene3D const&) = delete;
    Scene3D& operator=(Scene3D const&) = delete;

    Camera& getCamera() { return m_camera; }
    Shader* getShader() const { return m_shader; }

    /// Perspective and camera transform for this frame, then the shader with fresh values.
    void set3DMode(bool lighting);
    /// Places the camera distance away from target along its current angles, then as set3DMode.
    void set3DModeLookAtMode(bool lighting, CoreUtils::BasicVector<3, float> const& target, float distance);
    void enableLighting(bool enabled);
    void updateMiscShaderData(float d1, float d2, float d3, bool set1, bool set2, bool set3);
    /// Every texture bind passes its file name here, so the shader can learn a per-texture number.
    void useUserDefinedTextureIdIfAvailable(std::string const& textureFile);
    /// Registers the number the shader receives while a texture of this file name is bound.
    void setUserDefinedTextureId(std::string const& textureBaseName, int id);

    /// Slot i in 0..7; the position is a world point, the intensity drives attenuation.
    void configureLight(int i, bool enabled, CoreUtils::BasicVector<3, float> const& position,
                        float intensity);
    void updateLight();
    /// A point light with a colour and a range beyond which it gives nothing (0: no limit); its
    /// intensity stays what configureLight gave it.
    void configurePointLight(int i, bool enabled, CoreUtils::BasicVector<3, float> const& position,
                             CoreUtils::BasicVector<3, float> const& color, float range);
    /// The sun: light travelling along direction, the same everywhere. Off at start.
    void setDirectionalLight(bool enabled, CoreUtils::BasicVector<3, float> const& direction,
                             CoreUtils::BasicVector<3, float> const& color);
    /// Global ambient light level x color, 0.5 x white at start; lit surfaces get it times the
    /// material's ambient factor 0.5.
    void setAmbientLight(float level, CoreUtils::BasicVector<3, float> const& color);

    /// Fog is drawn by the shader between the two distances.
    void setFogMinDistance(float d);
    void setFogMaxDistance(float d);
    void setFogColor(CoreUtils::BasicVector<4, unsigned char> const& c);
    float getFogMinDistance() const;
    float getFogMaxDistance() const;
    CoreUtils::BasicVector<4, unsigned char> const& getFogColor() const;
    /// Sets both fog distances and switches fog on.
    void adjustFog(float minDistance, float maxDistance);
    /// No fog until adjustFog; the distances and colour are kept.
    void setFogDisable();
    bool isFogEnabled() const;

    void pushPosition();
    void popPosition();
    /// Places the origin at world point p, whatever was pushed or moved before.
    void setPosition(CoreUtils::BasicVector<3, float> const& p);
    void movePosition(CoreUtils::BasicVector<3, float> const& d);
    void rotatePosition(float ax, float ay, float az);
    void scalePosition(float sx, float sy, float sz);
    void setPositionAndScaleAndAngle(CoreUtils::BasicVector<3, float> const& position,
                                     CoreUtils::BasicVector<3, float> const& scale,
                                     CoreUtils::BasicVector<3, float> const& angles);
    /// The translation of the current modelview matrix.
    CoreUtils::BasicVector<3, float> getPosition() const;
    void setWireframeMode(bool on);
    void setRenderOppositeFace(bool opposite);

    unsigned createAndBeginDrawList();
    void endDrawList();
    void callDrawList(unsigned id);
    void removeDrawList(unsigned id);

    /// Draws a square view of size x size pixels into a texture: start, draw, then stop with the
    /// texture to fill.
    void startRenderToTexture(float, bool lighting, int size);
    void stopRenderToTexture(unsigned textureId);

    void enableGet3DPosFrom2D(bool enabled) { m_get3DPosFrom2DEnabled = enabled; }
    /// The 3D point drawn under a point of the 2D drawing space (what the pointer callbacks give:
    /// virtual points while a virtual screen is active, else window pixels; origin top-left), at
    /// the centre of the window pixel there, from the depth drawn so far this frame. A pixel on a
    /// face gives a point on that face. Leaves the scene in 2D mode.
    CoreUtils::BasicVector<3, float> get3DPosFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos,
                                                    void const*);
    /// The ray from the camera through the same pixel centre: origin is the camera position,
    /// direction has length 1. Reads nothing drawn and changes no drawing state.
    void get3DRayFrom2D(CoreUtils::BasicVector<2, int> const& virtualPos,
                        CoreUtils::BasicVector<3, float>& origin,
                        CoreUtils::BasicVector<3, float>& direction) const;
    /// Not available: a call is a broken invariant, which prints a stack trace and exits the
    /// process at once with status 1 (the game's deinit does not run, nothing is saved). Use
    /// get3DPosFrom2D for the point under a pixel.
    std::vector<CoreUtils::BasicVector<3, float>> getAll3DPosFrom2D(CoreUtils::BasicVector<2, int> const&);
    /// Where a world point shows, in the coordinates the 2D drawing and the pointer use: virtual
    /// points while a virtual screen is active, else window pixels, origin top-left either way.
    /// (-10000, -10000) for a point behind the camera.
    CoreUtils::BasicVector<2, int> get2DPosFrom3D(CoreUtils::BasicVector<3, float> const& p) const;
    float getHorizontalFOV() const;
    void setMaxVisibleDistance(float d);
    float getMaxVisibleDistance() const;
    /// Triangles drawn since set3DMode: immediate-mode shapes and vertex buffers the culling kept.
    int getNbTrianglesDrawn() const;
    void addTrianglesDrawn(int n);

    /// Vertex buffer groups whose bounds lie outside the camera's view are skipped when drawn.
    /// On at start.
    void setCullingEnabled(bool enabled);
    bool isCullingEnabled() const;
    /// Whether a box in the coordinates of the current position (what is about to be drawn) may
    /// be in view.
    bool isBoxVisible(CoreUtils::BasicVector<3, float> const& min,
                      CoreUtils::BasicVector<3, float> const& max) const;
    /// The same for a box placed as setPositionAndScaleAndAngle places it, against the view of the
    /// last set3DMode.
    bool isPlacedBoxVisible(CoreUtils::BasicVector<3, float> const& min,
                            CoreUtils::BasicVector<3, float> const& max,
                            CoreUtils::BasicVector<3, float> const& position,
                            CoreUtils::BasicVector<3, float> const& scale,
                            CoreUtils::BasicVector<3, float> const& angles) const;
    /// Not available: a call is a broken invariant, which prints a stack trace and exits the
    /// process at once with status 1 (the game's deinit does not run, nothing is saved).
    void updateCameraSyncronisedWith2D(CoreUtils::BasicVector<2, int> const&);

    void drawCube(CoreUtils::BasicVector<3, float> const& size, unsigned const* textures,
                  CoreUtils::BasicVector<3, float> const& texRepeat, bool inside);
    void drawCube2(CoreUtils::BasicVector<3, float> const& size, unsigned const* textures,
                   CoreUtils::BasicVector<3, float> const& texRepeat, bool inside, bool sharpAlpha);
    bool drawCubeFace(CoreUtils::BasicVector<3, float> const& size, unsigned texture,
                      CoreUtils::BasicVector<3, float> const& texRepeat, int face,
                      CoreUtils::BasicVector<3, float> const& position, bool unused);
    void getVerticesAndTexCoordCube(CoreUtils::BasicVector<3, float>* vertices,
                                    CoreUtils::BasicVector<2, float>* texCoords,
                                    CoreUtils::BasicVector<3, float> const& texMin1,
                                    CoreUtils::BasicVector<3, float> const& texMax1,
                                    CoreUtils::BasicVector<3, float> const& texMin2,
                                    CoreUtils::BasicVector<3, float> const& texMax2,
                                    CoreUtils::BasicVector<3, float> const& halfSize, bool randomTexOffset);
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
    void drawTriangles(std::vector<CoreUtils::BasicVector<3, float>> const& points, int texture, float scale);
    void drawTriangles_requireStartDrawing(std::vector<CoreUtils::BasicVector<3, float>> const& points,
                                           float scale);

    Scene3DPrivate& getPrivate() { return *m_private; }

private:
    void sendLightsToShader();

    Camera m_camera;
    Scene3DPrivate* m_private = nullptr;
    std::map<std::string, int> m_userDefinedTextureIds;
    bool m_get3DPosFrom2DEnabled = false;
    Shader* m_shader = nullptr;
};
