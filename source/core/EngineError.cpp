#include "EngineError.h"

#include "Utils.h"

#include <utility>

EngineError::EngineError(std::string message) : m_message(std::move(message)) {
    // Logged once more as a whole line so the message stands alone in the log after "ERROR: ".
    Utils::print(Utils::LogLevel::WARNING, m_message + "\n");
}

std::string EngineError::getFullText() const {
    return "FATAL ERROR - Could not continue, please provide the message below to the developer(s) for "
           "diagnosis: \n" +
           m_message;
}
