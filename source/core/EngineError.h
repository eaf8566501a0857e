#pragma once

#include <exception>
#include <string>

/// The one exception of the engine: raised by Utils::dieErrorMessageToUser and caught by the frame
/// loop, which then shows getFullText() instead of the game. It is a std::exception, so a game's
/// own `catch (const std::exception&)` sees it too; what() gives the message.
class EngineError : public std::exception {
public:
    explicit EngineError(std::string message);
    EngineError(const EngineError& other) = default;
    EngineError& operator=(const EngineError& other) = default;
    ~EngineError() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& getMessage() const { return m_message; }
    std::string getFullText() const;

private:
    std::string m_message;
};
