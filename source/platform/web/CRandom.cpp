// The C library's rand() and srand() as the desktop's glibc has them (its default additive feedback
// generator), in place of the page's musl LCG: the same seed then draws the same numbers in the
// browser, so a session recorded on the desktop (which keeps only the seed) replays the same game.
// Defined here, the linker takes them before the C library's own.

#include <cstdint>

namespace {

constexpr int DEGREE = 31;
constexpr int SEPARATION = 3;

struct Generator {
    uint32_t state[DEGREE];
    int front = SEPARATION;
    int rear = 0;

    int32_t next() {
        state[front] += state[rear];
        const auto result = static_cast<int32_t>(state[front] >> 1);
        front = (front + 1) % DEGREE;
        rear = (rear + 1) % DEGREE;
        return result;
    }

    void seed(unsigned int seed) {
        int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
        state[0] = static_cast<uint32_t>(word);
        for (int i = 1; i < DEGREE; ++i) {
            // 16807 * word % 2147483647 without overflowing 31 bits (Schrage's method).
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            state[i] = static_cast<uint32_t>(word);
        }
        front = SEPARATION;
        rear = 0;
        for (int i = 0; i < 10 * DEGREE; ++i)
            next();
    }

    Generator() { seed(1); }
};

Generator& generator() {
    static Generator g;
    return g;
}

} // namespace

extern "C" {

int rand(void) {
    return generator().next();
}

void srand(unsigned int seed) {
    generator().seed(seed);
}

} // extern "C"
