/*
 * Stores the message and, on request, wraps it in the text shown to the user.
 */
#include "EngineError.h"

#include <utility>

EngineError::EngineError(std::string message) : m_message(std::move(message)) {}

std::string EngineError::getFullText() const {
    return "FATAL ERROR - Could not continue, please provide the message below to the developer(s) for "
           "diagnosis: \n" +
           m_message;
}
