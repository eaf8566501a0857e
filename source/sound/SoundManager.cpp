#include "SoundManager.h"

#include "EngineError.h"
#include "SoundLoad.h"
#include "Sound_Basic.h"
#include "Utils.h"

#include <algorithm>

std::map<std::string, Sound*> SoundManager::m_database;
std::map<Sound*, int> SoundManager::m_counter;

SoundManager::SoundManager(const char* programName)
    : m_programName(programName != nullptr ? programName : "") {
    if (!SoundLoad::initAlut(m_programName.data()))
        Utils::dieErrorMessageToUser("SoundManager::SoundManager: " + SoundLoad::alutErrorText());
    reloadRegisteredSounds();
}

SoundManager::~SoundManager() noexcept(false) {
    releaseRegisteredSounds();
    m_programName.clear();
    if (!SoundLoad::exitAlut())
        Utils::dieErrorMessageToUser("SoundManager::~SoundManager: " + SoundLoad::alutErrorText());
    Utils::assertion(m_streams.empty());
}

Sound* SoundManager::loadSound(const char* fileName, bool loadInMemory) {
    const auto found = m_database.find(fileName);
    if (found != m_database.end()) {
        ++m_counter[found->second];
        return found->second;
    }
    Sound* sound = loadSound2(fileName, loadInMemory);
    m_database[fileName] = sound;
    m_counter[sound] = 1;
    return sound;
}

Sound* SoundManager::loadSound2(const char* fileName, bool) {
    Utils::print((std::string("Loading sound:    ") + fileName + " (shared)\n").c_str());
    unsigned buffer = 0;
    unsigned source = 0;
    SoundLoad::loadSound(fileName, &buffer, &source);
    auto* sound = new Sound_Basic(buffer, source);
    sound->setName(fileName);
    return sound;
}

void SoundManager::removeSound(Sound* sound) {
    const auto counted = m_counter.find(sound);
    if (counted == m_counter.end()) {
        // Counting a stranger down would leave a negative use count behind for its address.
        Utils::warningMessageToUser("SoundManager::removeSound: this sound is not loaded");
        return;
    }
    if (--counted->second != 0)
        return;
    m_counter.erase(counted);

    const auto named = std::find_if(m_database.begin(), m_database.end(),
                                    [sound](const auto& entry) { return entry.second == sound; });
    if (named == m_database.end())
        return;
    Utils::print(("Unloading sound (shared): " + named->first + "\n").c_str());
    removeSound2(sound);
    m_database.erase(named);
}

void SoundManager::removeSound2(Sound* sound) {
    if (sound->isSoundStream())
        m_streams.remove(sound);
    delete sound;
}

void SoundManager::releaseRegisteredSounds() {
    for (const auto& [name, sound] : m_database)
        if (auto* basic = dynamic_cast<Sound_Basic*>(sound))
            basic->releaseNames();
}

void SoundManager::reloadRegisteredSounds() {
    for (const auto& [name, sound] : m_database) {
        auto* basic = dynamic_cast<Sound_Basic*>(sound);
        if (basic == nullptr || basic->getSource() != 0)
            continue;
        unsigned buffer = 0;
        unsigned source = 0;
        try {
            SoundLoad::loadSound(name.c_str(), &buffer, &source);
        } catch (const EngineError&) {
            // One file gone since it was first loaded should not take the whole sound system down.
            Utils::warningMessageToUser("Sound " + name + " stays silent: it could not be loaded again");
            continue;
        }
        basic->adoptNames(buffer, source);
    }
}
