// Decode speed of our image readers against stb_image on the same files, and
// of the JPEG reader against a bare libjpeg decode. The files are made here
// with ImageMagick at 1920 x 1080.
//   bench_image_readers [repeats]
#include "imaging/TFullDib.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. Run passes it on so that the child gets the same
// environment.
extern char** environ;

namespace {

// Takes the arguments by value because posix_spawn wants pointers to writable characters. The
// first must be a full path, since posix_spawn does not search PATH.
bool Run(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    pid_t pid;
    // Failure is reported as a non-zero error number in the return value, not as -1 with errno.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed, as does one with a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Best time of repeats runs, in milliseconds: the least disturbed by other work.
double BestMs(int repeats, const std::function<bool()>& decode)
{
    // Larger than any real time, so the first run replaces it.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        // Wall time, so reading the file counts as part of the decode for each of the readers.
        auto start = std::chrono::steady_clock::now();
        // Stops the whole program, because the time of a failed decode would look like a very fast
        // one.
        if (!decode()) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

bool DecodeStb(const std::string& path)
{
    int w, h, n;
    // The final 0 keeps the file's own number of channels, so stb spends no time adding an alpha
    // channel.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

/// The library alone: the same output colour space into one reused buffer.
bool DecodeBareLibjpeg(const std::string& path, std::vector<uint8_t>& buffer)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // The standard handler prints a message and ends the process on a fatal decode error. Only a
    // file that cannot be opened comes back as false.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between jpeg_read_header, which sets the default colour space, and
    // jpeg_start_decompress, which fixes it. The BGR order is an extension of libjpeg-turbo.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // Rounds a row up to a multiple of 4 bytes: 1920 pixels take 5760 and need nothing, 1921 take
    // 5763 and become 5764. output_width is valid only once decompression has started.
    std::size_t stride = (cinfo.output_width * 3 + 3) & ~3u;
    // Later runs on the same picture find the size unchanged and allocate nothing.
    buffer.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Stores the picture bottom-up: of 1080 rows, scanline 0 goes to row 1079. The address is
        // worked out before the read, which advances output_scanline.
        JSAMPROW row = buffer.data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = argc > 1 ? std::atoi(argv[1]) : 15;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "qb-bench-image-readers";
    std::filesystem::create_directories(dir);
    std::string source = (dir / "source.ppm").string();
    // A full path, as Run needs.
    const char* convert = "/usr/bin/convert";
    // The fixed seed asks for the same plasma picture each time, and the blur softens it before it
    // is stored with 8 bits per channel.
    if (!Run({convert, "-seed", "1", "-size", "1920x1080", "plasma:fractal", "-blur", "0x2", "-depth", "8", source})) {
        std::fprintf(stderr, "ImageMagick could not make the source picture\n");
        return 1;
    }
    struct Input {
        const char* label;
        std::string file;
        // The last entry is the format prefix, not an option, so the list may never be empty.
        std::vector<std::string> options;
    };
    std::vector<Input> inputs = {
        {"BMP 24-bit", "picture.bmp", {"BMP3:"}},
        {"BMP 8-bit", "picture8.bmp", {"-colors", "256", "-compress", "none", "BMP3:"}},
        {"GIF 256 colours", "picture.gif", {"-colors", "256", "GIF:"}},
        {"Targa 24-bit", "picture.tga", {"TGA:"}},
        {"Targa 24-bit RLE", "picture-rle.tga", {"-compress", "RLE", "TGA:"}},
        {"JPEG", "picture.jpg", {"-quality", "90", "JPEG:"}},
    };
    TFullDib dib(nullptr);
    std::vector<uint8_t> bareBuffer;
    std::printf("%-18s %10s %10s %8s\n", "format", "ours ms", "stb ms", "ours/stb");
    for (Input& input : inputs) {
        std::string path = (dir / input.file).string();
        std::vector<std::string> args = {convert, source};
        args.insert(args.end(), input.options.begin(), input.options.end() - 1);
        // Joins prefix and path into one argument, such as "BMP3:" followed by the path of
        // picture.bmp. The prefix, not the file extension, selects the format.
        args.push_back(input.options.back() + path);
        if (!Run(args)) {
            std::fprintf(stderr, "ImageMagick could not write %s\n", path.c_str());
            return 1;
        }
        double ours = BestMs(repeats, [&] { return dib.Load(path.c_str()) != 0; });
        double stb = BestMs(repeats, [&] { return DecodeStb(path); });
        std::printf("%-18s %10.3f %10.3f %8.2f\n", input.label, ours, stb, ours / stb);
        // JPEG gets a second line that sets the time already measured for ours against the bare
        // library.
        if (std::string(input.file) == "picture.jpg") {
            double bare = BestMs(repeats, [&] { return DecodeBareLibjpeg(path, bareBuffer); });
            std::printf("%-18s %10.3f %10s %8.2f  (bare libjpeg %.3f ms)\n", "JPEG vs libjpeg", ours, "", ours / bare,
                        bare);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
