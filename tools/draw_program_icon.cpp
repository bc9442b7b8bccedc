// Writes the program's icon file from the painter in core/: by default
// win32/resources/program.ico, which the Windows build compiles in, or the
// file named. The file is committed, so building for Windows needs no run of
// this; a host test checks that the two still agree.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/program_icon.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : PROGRAM_ICON_FILE;
    const std::string ico = programIconFile(ProgramIconSides);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(ico.data(), static_cast<std::streamsize>(ico.size())) || !file.flush()) {
        std::fprintf(stderr, "draw_program_icon: cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %zu bytes, %zu sizes\n", path, ico.size(), ProgramIconSides.size());
    return 0;
}
