#pragma once

#include "AppSetupInfos.h"
#include "BasicVector.h"

#include <optional>
#include <string>

class OpenGL;

/// The window and the virtual screen: the game draws in a fixed space of points that is scaled into
/// the window, keeping its shape behind coloured bars or stretched. Virtual point p lies at window
/// pixel p * pixelPerPoint + corner.
class AppSetup {
public:
    explicit AppSetup(const AppSetupInfos& infos);
    ~AppSetup();

    static AppSetup* instance() { return s_instance; }

    /// Optional screen-mode change, then the window, then the default font.
    void init();
    /// Deletes the window object (the window itself stays until the process ends) and the font.
    void deinit();

    void onResizeWindow(const CoreUtils::BasicVector<2, int>& size);
    void setPixelPerPoint(const CoreUtils::BasicVector<2, float>& pixelPerPoint,
                          const CoreUtils::BasicVector<2, int>& corner,
                          const CoreUtils::BasicVector<2, int>& virtualSize);
    void setPixelPerPointLowLevel(const CoreUtils::BasicVector<2, float>& pixelPerPoint,
                                  const CoreUtils::BasicVector<2, int>& corner);

    CoreUtils::BasicVector<2, float> getPixelPerPoint() const;
    CoreUtils::BasicVector<2, int> getVirtualTopLeftCornerInWindow() const;
    /// How many points the 2D projection shows across the window.
    CoreUtils::BasicVector<2, int> getSizeOrtho2DWindow() const;
    /// The drawing space the game sees.
    CoreUtils::BasicVector<2, int> getWindowVirtualSize() const;
    /// The window size last handled by onResizeWindow.
    CoreUtils::BasicVector<2, int> getWindowCurrentRealSize() const;
    /// The window size the window system reports now.
    CoreUtils::BasicVector<2, int> getWindowRealSize() const;

    void set2DMode();
    void set3DMode(float fovY, float zNear, float zFar);
    /// End of frame: border bars, buffer swap, one pass of window-system events.
    void manageRender();

    CoreUtils::BasicVector<2, int>
    convertRealPositionToVirtualPosition(const CoreUtils::BasicVector<2, int>& p) const;
    CoreUtils::BasicVector<2, int>
    convertVirtualPositionToRealPosition(const CoreUtils::BasicVector<2, int>& p) const;

    const AppSetupInfos& getAppSetupInfos() const { return m_infos; }
    const CoreUtils::BasicVector<4, unsigned char>& getDefaultBackgroundColor() const {
        return m_infos.defaultBackgroundColor;
    }
    const CoreUtils::BasicVector<4, unsigned char>& getDefaultForegroundColor() const {
        return m_infos.defaultForegroundColor;
    }
    bool isWindowFullscreen() const { return m_infos.fullscreen; }
    bool isMultisamplingEnabled() const { return m_infos.multisamplingEnabled; }
    std::string getWindowTitle() const { return m_infos.windowTitle; }
    /// While the game runs: the title, full screen or a window again (the virtual screen follows
    /// the new size from the next frame), the mouse cursor over the window hidden or shown.
    void setWindowTitle(const std::string& title);
    void setFullscreen(bool fullscreen);
    void setCursorVisible(bool visible);
    bool isCursorVisible() const { return m_isCursorVisible; }
    bool isVirtualScreenActive() const { return m_isVirtualScreenActive; }

private:
    void updateVirtualScreenActive();
    /// Fills the window outside the virtual screen with the border colour.
    void drawBorderBars();
    /// The uniform points-per-pixel factor when bars keep the virtual shape; none when the space
    /// fills the window (stretched, or same shape).
    std::optional<float> barScale() const;

    static AppSetup* s_instance;

    AppSetupInfos m_infos;
    bool m_isVirtualScreenActive;
    bool m_isCursorVisible = true;
    OpenGL* m_openGL = nullptr;
};
