#pragma once

#include "BasicVector.h"

#include <string>
#include <vector>

/// What a game tells the engine about itself before the engine exists; the only configuration the
/// engine reads.
struct AppSetupInfos {
    std::string windowTitle = "Application";
    CoreUtils::BasicVector<2, int> windowSize{1024, 768};
    bool fullscreen = false;
    /// Switch the screen mode to windowSize before the window opens.
    bool changeScreenResolution = false;
    std::string defaultFontFile = "data/default_font.png";
    /// The per-user folder's name under $HOME, where FileUtil::APP_DATA_FOLDER files go (saves,
    /// settings, F12 pictures). Every game that keeps this default shares "DefaultFolder" with
    /// every other: give yours its own name.
    std::wstring appDataFolderBasename = L"DefaultFolder";
    /// Draw in a fixed space of virtualScreenSize points, scaled into whatever the window is.
    bool useVirtualScreen = false;
    CoreUtils::BasicVector<2, int> virtualScreenSize{-1, -1};
    /// Scale x and y independently instead of keeping the aspect ratio behind bars.
    bool stretchVirtualScreen = false;
    /// Colour of the letterbox bars; alpha 0 draws none.
    CoreUtils::BasicVector<4, unsigned char> borderColor{0, 0, 0, 255};
    CoreUtils::BasicVector<4, unsigned char> defaultBackgroundColor{0, 0, 0, 255};
    CoreUtils::BasicVector<4, unsigned char> defaultForegroundColor{255, 255, 255, 255};
    bool multisamplingEnabled = false;
    /// Pictures the game will load from the working directory, in the order it loads them. The
    /// engine decodes them on worker threads from its first moment, so that they are ready when
    /// asked for; a listed file the game never loads costs a little memory and nothing else.
    std::vector<std::string> preloadFiles;
};
