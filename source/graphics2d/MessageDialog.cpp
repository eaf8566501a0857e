/*
 * Keeps one text with a start and an end second, and draws it in a centred box while the clock is
 * between the two. setMessage reads the clock once and fixes the window; draw asks isShown, which
 * reads the clock again, so no timer or per-frame update is needed. Drawing goes through the
 * engine's Scene2D, which must exist by the first draw that has something to show.
 */
#include "MessageDialog.h"

#include <limits>
#include <utility>

#include "CoreUtils.h"
#include "Engine.h"
#include "Scene2D.h"
#include "Utils.h"

using CoreUtils::BasicVector;

class MessageDialogPrivate {
public:
    explicit MessageDialogPrivate(MessageDialog::SecondClock clock) : m_clock(std::move(clock)) {}

    std::string m_message;
    int64_t m_startTime = 0;
    int64_t m_endTime = -1;
    BasicVector<4, unsigned char> m_colorText = CoreUtils::colorWhite;
    BasicVector<4, unsigned char> m_colorBack{0, 0, 0, 150};
    MessageDialog::SecondClock m_clock;
};

namespace {

// Saturates instead of overflowing, so a very long duration means "until further notice".
int64_t addSeconds(int64_t now, long long duration) {
    // The limit is moved to the other side of the comparison, because now + duration could itself
    // overflow before being tested.
    if (duration > 0 && now > std::numeric_limits<int64_t>::max() - duration)
        return std::numeric_limits<int64_t>::max();
    if (duration < 0 && now < std::numeric_limits<int64_t>::min() - duration)
        return std::numeric_limits<int64_t>::min();
    return now + duration;
}

BasicVector<2, int> scaled(const BasicVector<2, int>& v, double factor) {
    return BasicVector<2, int>(static_cast<int>(v.x() * factor), static_cast<int>(v.y() * factor));
}

} // namespace

MessageDialog::MessageDialog() : MessageDialog(SecondClock(Utils::getSecond)) {}

// An empty clock is replaced here, since calling an empty std::function throws.
MessageDialog::MessageDialog(SecondClock clock)
    : m_private(new MessageDialogPrivate(clock ? std::move(clock) : SecondClock(Utils::getSecond))) {}

MessageDialog::~MessageDialog() {
    delete m_private;
}

void MessageDialog::setColorText(const BasicVector<4, unsigned char>& colour) {
    m_private->m_colorText = colour;
}

void MessageDialog::setColorBack(const BasicVector<4, unsigned char>& colour) {
    m_private->m_colorBack = colour;
}

void MessageDialog::setMessage(std::string message, long long durationSeconds) {
    const int64_t now = m_private->m_clock();
    m_private->m_message = std::move(message);
    m_private->m_startTime = now;
    m_private->m_endTime = addSeconds(now, durationSeconds);
}

void MessageDialog::forceHideMessage() {
    m_private->m_startTime = -1;
    m_private->m_endTime = -1;
    m_private->m_message.clear();
}

bool MessageDialog::isShown() const {
    const int64_t now = m_private->m_clock();
    // The end second is excluded: set at second 100 for 3 seconds, the message shows during 100,
    // 101 and 102. A duration of 0 makes both ends equal, so nothing passes.
    return !m_private->m_message.empty() && now >= m_private->m_startTime && now < m_private->m_endTime;
}

void MessageDialog::draw(bool small) const {
    if (!isShown())
        return;
    Utils::assertion(Engine::instance() != nullptr && Engine::instance()->getScene2DMgr() != nullptr);
    Scene2D& scene = *Engine::instance()->getScene2DMgr();
    const BasicVector<2, int> centre = scaled(scene.getWindowSize(), 0.5);
    const BasicVector<2, int> half = scaled(RECTANGLE_MESSAGE_ON_SCREEN_HALF_SIZE, small ? 0.5 : 1.0);
    scene.drawRoundedRectangle(centre - half, centre + half, m_private->m_colorBack, 10.0f, 0.0f, true);
    // Both centring flags are set, so the position (10, 10) has no effect.
    scene.drawText(nullptr, m_private->m_message.c_str(), BasicVector<2, int>(10, 10), small ? 15.0f : 30.0f,
                   m_private->m_colorText, true, true, false, -1);
}
