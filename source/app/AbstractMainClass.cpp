/*
 * Ties the engine's lifetime to the game object's; the constructor drops its pointer because
 * Engine registers itself for Engine::instance().
 */
#include "AbstractMainClass.h"

#include "Engine.h"

AbstractMainClass::AbstractMainClass(const char* programName, const AppSetupInfos& infos) {
    new Engine(programName, infos);
}

AbstractMainClass::~AbstractMainClass() {
    if (Engine::instance() != nullptr) {
        delete Engine::instance();
    }
}

void AbstractMainClass::quit() {
    Engine::instance()->quit();
}
