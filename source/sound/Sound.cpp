#include "Sound.h"

Sound::~Sound() = default;
