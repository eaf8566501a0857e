#pragma once

#include <string>

/// The one exception of the engine: raised by Utils::dieErrorMessageToUser and caught only by the
/// frame loop, which then shows getFullText() instead of the game.
class EngineError {
public:
    explicit EngineError(std::string message);
    EngineError(const EngineError& other) = default;
    EngineError& operator=(const EngineError& other) = default;
    ~EngineError() = default;

    const std::string& getMessage() const { return m_message; }
    std::string getFullText() const;

private:
    std::string m_message;
};
