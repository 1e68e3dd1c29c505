// quenbar-cli image IN OUT.ppm: loads one image with the program's own readers,
// brings it to 32 bits as the encoder would get it and writes it as a PPM.
#include "imaging/TFullDib.h"
#include "platform/SameFile.h"
#include "tools/CliCommands.h"

#include <cstdio>
#include <vector>

namespace {

/// Writes the 32-bit picture as a binary PPM, top row first.
bool WritePpm(TFullDib& dib, const char* path)
{
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", dib.Width, dib.Height);
    std::vector<uint8_t> line(static_cast<std::size_t>(dib.Width) * 3);
    bool ok = true;
    for (int y = dib.Height - 1; y >= 0 && ok; --y) {
        const uint8_t* pixel = dib.Row(y);
        for (int x = 0; x < dib.Width; ++x, pixel += 4) {
            line[3 * x] = pixel[2];
            line[3 * x + 1] = pixel[1];
            line[3 * x + 2] = pixel[0];
        }
        ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    }
    return std::fclose(out) == 0 && ok;
}

} // namespace

const std::vector<UsageForm>& ImageUsage()
{
    static const std::vector<UsageForm> forms = {{"image", {"IN", "OUT.ppm"}}};
    return forms;
}

int RunImageCommand(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs(CommandUsage(ImageUsage()).c_str(), stderr);
        return 2;
    }
    if (IsSameFile(argv[0], argv[1])) {
        std::fprintf(stderr, "quenbar-cli image: the output %s is the input %s; nothing is written\n", argv[1], argv[0]);
        return 2;
    }
    TFullDib dib(nullptr);
    // A stale text must not pass for the message of a partial picture.
    dib.ErrorText[0] = '\0';
    if (!dib.Load(argv[0])) {
        std::fprintf(stderr, "%s\n", dib.ErrorText);
        return 1;
    }
    if (dib.ErrorText[0] != '\0')
        std::fprintf(stderr, "%s\n", dib.ErrorText);
    if (!dib.ConvertDepth(32)) {
        std::fprintf(stderr, "%s\n", dib.ErrorText);
        return 1;
    }
    if (!WritePpm(dib, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("format=%d width=%d height=%d bits=%d\n", dib.Format, dib.Width, dib.Height,
                dib.SourceBitsPerPixel);
    return 0;
}
