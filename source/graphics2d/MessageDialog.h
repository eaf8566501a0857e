#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "BasicVector.h"

class MessageDialogPrivate;

/// Half the width and half the height of the full-size message box, in virtual points.
inline constexpr CoreUtils::BasicVector<2, int> RECTANGLE_MESSAGE_ON_SCREEN_HALF_SIZE{350, 200};

/// A short message in a translucent box in the middle of the screen, shown for a number of whole
/// seconds. The owner sets the message and calls draw every frame; the box goes away by itself.
class MessageDialog {
public:
    /// Wall-clock seconds, as Utils::getSecond counts them; the message's time window uses it.
    using SecondClock = std::function<int64_t()>;

    MessageDialog();
    explicit MessageDialog(SecondClock clock);
    ~MessageDialog();

    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;

    void setColorText(const CoreUtils::BasicVector<4, unsigned char>& colour);
    void setColorBack(const CoreUtils::BasicVector<4, unsigned char>& colour);
    /// Shown from the current second on, during durationSeconds whole seconds; 0 never shows it.
    void setMessage(std::string message, long long durationSeconds);
    /// Nothing is shown until the next setMessage.
    void forceHideMessage();
    /// True while draw would show the box.
    bool isShown() const;
    /// The small box is half the size, with text half the size.
    void draw(bool small) const;

private:
    MessageDialogPrivate* m_private;
};
