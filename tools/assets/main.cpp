// Draws every picture and synthesises every sound of Pipspire into the given folder (the
// repository root by default): data/... and default_font.png. The font goes into data/ too, where
// games look for it by default: a real file, so that a copied data/ stands on its own.
#include "FontSheet.h"
#include "Pictures.h"
#include "Sounds.h"

#include <string>

int main(int argc, char** argv) {
    const std::string outputDir = argc > 1 ? argv[1] : PIPSPIRE_ASSETS_DEFAULT_DIR;
    Pictures::drawAll(outputDir);
    FontSheet::draw(outputDir + "/default_font.png");
    FontSheet::draw(outputDir + "/data/default_font.png");
    Sounds::synthesiseAll(outputDir);
    return 0;
}
