// Writes the PNG fuzz target's seeds into the folder given: every colour
// type and depth of tests/png_forms.h, small and at the frame's size (in
// squares, so that the files stay small), and headers that declare far more
// than the file holds. tests/fuzz/run.sh runs it into the working copy of
// the corpus, as it puts the cartridges there.
//   fuzz_png_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/png_forms.h"

namespace {

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_png_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    std::vector<uint32_t> rgb;
    for (const PngForm& form : kPngForms) {
        ok = save(folder + "/" + form.name + "-9x5.png", pngFormFile(form, 9, 5, rgb)) && ok;
        ok = save(folder + "/" + form.name + "-frame.png", pngFormFile(form, 256, 240, rgb, 16)) && ok;
    }
    ok = save(folder + "/declares-37837x37837.png", pngDeclaring(37837, 37837)) && ok;
    ok = save(folder + "/declares-frame.png", pngDeclaring(256, 240)) && ok;
    ok = save(folder + "/declares-16x16.png", pngDeclaring(16, 16)) && ok;
    if (!ok) std::perror(folder.c_str());
    return ok ? 0 : 1;
}
