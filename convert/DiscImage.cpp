#include "convert/DiscImage.h"

#include "convert/EncodeJob.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// Every tool the images need and the Debian package that brings it.
struct ToolPackage {
    const char* tool;
    const char* package;
};
constexpr ToolPackage kToolPackages[] = {
    {"dvdauthor", "dvdauthor"},
    {"genisoimage", "genisoimage"},
    {"vcdimager", "vcdimager"},
    {"vcdxbuild", "vcdimager"},
};

const char* PackageOf(const std::string& tool)
{
    for (const ToolPackage& entry : kToolPackages)
        if (tool == entry.tool)
            return entry.package;
    return tool.c_str();
}

/// 4700372992 as "4,700,372,992".
std::string Grouped(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

/// frame's start as seconds with three decimals, rounded down so the tool's search for the
/// picture at that time never passes it.
std::string SecondsText(int64_t frame, double frameRate)
{
    const double seconds = static_cast<double>(frame) / frameRate;
    const int64_t millis = static_cast<int64_t>(std::floor(seconds * 1000.0 + 1e-6));
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

/// Bytes of a file; 0 when it cannot be read.
uint64_t FileBytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

/// The hidden folder the authoring writes into, beside the image; removed with everything
/// in it when the scope ends.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& imageBase)
    {
        const fs::path base(imageBase);
        std::string pattern = (base.parent_path().empty() ? fs::path(".") : base.parent_path()).string() + "/."
            + base.filename().string() + ".authoring-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~WorkFolder()
    {
        if (!path_.empty()) {
            std::error_code error;
            fs::remove_all(path_, error);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    bool Made() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

/// Runs one step of the authoring; an empty string when it succeeded, else the line to show.
std::string RunStep(const std::vector<std::string>& arguments, const std::string& image, const std::string& step,
                    const DiscProgressHandler& progress, const ToolCancelCheck& cancelled, bool& wasCancelled)
{
    if (progress)
        progress(step, -1);
    auto onLine = [&](const std::string& line) {
        if (!progress)
            return;
        // genisoimage: " 45.12% done, estimate finish ..."; vcdimager: "#write[1200/4800]".
        if (line.find("% done") != std::string::npos) {
            progress(step, std::atoi(line.c_str()));
            return;
        }
        const std::size_t open = line.find("#write[");
        long done = 0;
        long total = 0;
        if (open != std::string::npos && std::sscanf(line.c_str() + open, "#write[%ld/%ld]", &done, &total) == 2
            && total > 0)
            progress(step, static_cast<int>(done * 100 / total));
    };
    const ToolRun run = RunTool(arguments, onLine, cancelled);
    if (!run.started)
        return "Cannot make the disc image " + image + ": " + arguments[0] + " was not found; install the Debian package \""
            + PackageOf(arguments[0]) + "\".";
    if (run.cancelled) {
        wasCancelled = true;
        return "The disc image " + image + " was not made: cancelled; the MPEG output is kept.";
    }
    // vcdimager and dvdauthor end with 0 after many real problems: a warning fails the step too.
    if (run.exitCode != 0 || !run.problemLines.empty()) {
        const std::string& last = run.problemLines.empty() ? run.lastLine : run.problemLines.back();
        return "Cannot make the disc image " + image + ": " + arguments[0] + " failed: "
            + (last.empty() ? "exit status " + std::to_string(run.exitCode) : last);
    }
    return {};
}

/// The cue file vcdimager wrote, naming binName as its data file.
bool RewriteCue(const std::string& cue, const std::string& binName, const std::string& into)
{
    std::ifstream in(cue);
    if (!in)
        return false;
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FILE ", 0) == 0)
            line = "FILE \"" + binName + "\" BINARY";
        out << line << "\r\n";
    }
    return WriteText(into, out.str());
}

bool MoveInto(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

} // namespace

std::string DiscVolumeName(const std::string& text)
{
    std::string name;
    for (char c : text) {
        if (name.size() == kMaxVolumeNameLength)
            break;
        // A character of several UTF-8 bytes becomes one _.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        if (c >= 'a' && c <= 'z')
            name += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
        else
            name += '_';
    }
    return name.find_first_not_of('_') == std::string::npos ? "QUENBAR" : name;
}

std::string DiscImageFile(const DiscRequest& request)
{
    return request.imageBase + (request.outputType == kOutputDvd ? ".iso" : ".cue");
}

std::string DiscCapacityMessage(int outputType, const std::vector<uint64_t>& sizes, const std::string& image)
{
    const char* advice = "; the MPEG output is kept, and the split option makes one disc per piece.";
    if (outputType == kOutputDvd) {
        // The file system and the IFO files take well under a megabyte beside the VOBs.
        uint64_t bytes = 1024 * 1024;
        for (uint64_t size : sizes)
            bytes += size;
        if (bytes <= kDvdCapacityBytes)
            return {};
        return "The disc image " + image + " would take " + Grouped(bytes) + " bytes, more than the "
            + Grouped(kDvdCapacityBytes) + " bytes of a DVD" + advice;
    }
    // Each track has its pregap and margins; the first track holds the file system.
    uint64_t sectors = 1000;
    for (uint64_t size : sizes)
        sectors += (size + kCdSectorPayload - 1) / kCdSectorPayload + 225;
    if (sectors <= kCdCapacitySectors)
        return {};
    return "The disc image " + image + " would take " + Grouped(sectors) + " sectors, more than the "
        + Grouped(kCdCapacitySectors) + " sectors of an 80-minute CD" + advice;
}

std::string DvdAuthorXml(const DiscRequest& request, const std::string& destination)
{
    const auto aspectOf = [&](const DiscTitle& title) { return title.aspect.empty() ? request.aspect : title.aspect; };
    const auto video = [&](const std::string& aspect) {
        return std::string("<video format=\"") + (request.pal ? "pal" : "ntsc") + "\" aspect=\"" + aspect + "\"/>";
    };
    // A titleset has one display aspect, so each run of titles that share one is a titleset.
    std::vector<std::size_t> setStarts;
    for (std::size_t i = 0; i < request.titles.size(); ++i)
        if (i == 0 || aspectOf(request.titles[i]) != aspectOf(request.titles[i - 1]))
            setStarts.push_back(i);
    std::ostringstream xml;
    xml << "<dvdauthor dest=\"" << XmlEscaped(destination) << "\">\n";
    // The disc starts playing the first title; there is no menu. A title cannot jump into
    // another titleset: it leaves the number of the next title in g0 and calls the one
    // (command-only) menu, which jumps there.
    xml << "  <vmgm>\n    <menus>" << video(aspectOf(request.titles.front()));
    if (setStarts.size() > 1) {
        xml << "\n      <pgc entry=\"title\">\n        <pre>";
        for (std::size_t start : setStarts)
            if (start > 0)
                xml << "if (g0 == " << start + 1 << ") jump title " << start + 1 << "; ";
        xml << "exit;</pre>\n      </pgc>\n    ";
    }
    xml << "</menus>\n    <fpc>jump title 1;</fpc>\n  </vmgm>\n";
    for (std::size_t set = 0; set < setStarts.size(); ++set) {
        const std::size_t first = setStarts[set];
        const std::size_t end = set + 1 < setStarts.size() ? setStarts[set + 1] : request.titles.size();
        xml << "  <titleset>\n    <titles>\n";
        xml << "      " << video(aspectOf(request.titles[first])) << "\n";
        xml << "      <audio lang=\"en\"/>\n";
        for (std::size_t i = first; i < end; ++i) {
            const DiscTitle& title = request.titles[i];
            xml << "      <pgc>\n        <vob file=\"" << XmlEscaped(title.file) << "\" chapters=\"0";
            for (int64_t frame : title.chapterFrames)
                if (frame > 0)
                    xml << "," << SecondsText(frame, request.frameRate);
            xml << "\"/>\n";
            // Each title goes on to the next; the last one ends the disc.
            if (i + 1 == request.titles.size())
                xml << "        <post>exit;</post>\n";
            else if (i + 1 < end)
                xml << "        <post>jump title " << (i - first + 2) << ";</post>\n";
            else
                xml << "        <post>g0 = " << (i + 2) << "; call vmgm menu entry title;</post>\n";
            xml << "      </pgc>\n";
        }
        xml << "    </titles>\n  </titleset>\n";
    }
    xml << "</dvdauthor>\n";
    return xml.str();
}

std::string VcdxbuildXml(const DiscRequest& request)
{
    const bool svcd = request.outputType == kOutputSvcd;
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n"
        << "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" \"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
        << "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"" << (svcd ? "svcd" : "vcd")
        << "\" version=\"" << (svcd ? "1.0" : "2.0") << "\">\n"
        << "  <info>\n    <album-id>" << request.volume << "</album-id>\n"
        << "    <volume-count>1</volume-count>\n    <volume-number>1</volume-number>\n"
        << "    <restriction>0</restriction>\n  </info>\n"
        << "  <pvd>\n    <volume-id>" << request.volume << "</volume-id>\n"
        << "    <system-id>CD-RTOS CD-BRIDGE</system-id>\n  </pvd>\n"
        << "  <sequence-items>\n";
    int entry = 0;
    for (std::size_t i = 0; i < request.titles.size(); ++i) {
        const DiscTitle& title = request.titles[i];
        xml << "    <sequence-item src=\"" << XmlEscaped(title.file) << "\" id=\"sequence-" << i << "\">\n";
        for (int64_t frame : title.chapterFrames)
            if (frame > 0)
                xml << "      <entry id=\"entry-" << ++entry << "\">" << SecondsText(frame, request.frameRate)
                    << "</entry>\n";
        xml << "    </sequence-item>\n";
    }
    xml << "  </sequence-items>\n</videocd>\n";
    return xml.str();
}

std::vector<std::string> VcdimagerArguments(const DiscRequest& request, const std::string& cue,
                                            const std::string& bin)
{
    std::vector<std::string> arguments = {"vcdimager", "--progress", "--type",
                                          request.outputType == kOutputSvcd ? "svcd" : "vcd2",
                                          "--iso-volume-label=" + request.volume,
                                          "--cue-file=" + cue, "--bin-file=" + bin};
    for (const DiscTitle& title : request.titles)
        arguments.push_back(title.file);
    return arguments;
}

DiscOutcome MakeDiscImage(const DiscRequest& request, const DiscProgressHandler& progress,
                          const ToolCancelCheck& cancelled)
{
    DiscOutcome outcome;
    const bool dvd = request.outputType == kOutputDvd;
    const std::string image = DiscImageFile(request);
    bool entries = false;
    for (const DiscTitle& title : request.titles)
        for (int64_t frame : title.chapterFrames)
            entries = entries || frame > 0;
    // Every tool is looked for before any is run, so a missing one costs no time and leaves nothing.
    std::vector<std::string> tools;
    if (dvd)
        tools = {"dvdauthor", "genisoimage"};
    else
        tools = {entries ? "vcdxbuild" : "vcdimager"};
    for (const std::string& tool : tools)
        if (!ProgramOnPath(tool)) {
            outcome.message = "Cannot make the disc image " + image + ": " + tool
                + " was not found; install the Debian package \"" + PackageOf(tool) + "\".";
            return outcome;
        }
    std::vector<uint64_t> sizes;
    for (const DiscTitle& title : request.titles)
        sizes.push_back(FileBytes(title.file));
    outcome.message = DiscCapacityMessage(request.outputType, sizes, image);
    if (!outcome.message.empty())
        return outcome;
    const std::string keptFolder = request.imageBase + "_dvd";
    if (dvd && request.keepFolder && fs::exists(keptFolder)) {
        outcome.message = "Cannot keep the DVD-Video folder " + keptFolder + ": it already exists; the MPEG output is kept.";
        return outcome;
    }

    WorkFolder work(request.imageBase);
    if (!work.Made()) {
        outcome.message = "Cannot make the disc image " + image + ": no folder can be written beside it.";
        return outcome;
    }
    auto step = [&](const std::vector<std::string>& arguments, const char* name) {
        outcome.message = RunStep(arguments, image, name, progress, cancelled, outcome.cancelled);
        return outcome.message.empty();
    };
    if (dvd) {
        const std::string xml = work.File("dvdauthor.xml");
        const std::string folder = work.File("DVD");
        const std::string iso = work.File("image.iso");
        if (!WriteText(xml, DvdAuthorXml(request, folder))) {
            outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
            return outcome;
        }
        if (!step({"dvdauthor", "-x", xml}, "Authoring the DVD")
            || !step({"genisoimage", "-dvd-video", "-udf", "-input-charset", "utf-8", "-V", request.volume, "-o", iso, folder},
                     "Writing the ISO image"))
            return outcome;
        if (request.keepFolder && !MoveInto(folder, keptFolder)) {
            outcome.message = "Cannot keep the DVD-Video folder " + keptFolder + ".";
            return outcome;
        }
        if (!MoveInto(iso, image)) {
            std::error_code error;
            if (request.keepFolder)
                fs::remove_all(keptFolder, error);
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        outcome.files.push_back(image);
        if (request.keepFolder)
            outcome.files.push_back(keptFolder);
        outcome.imageBytes = FileBytes(image);
    } else {
        const std::string cue = work.File("image.cue");
        const std::string bin = work.File("image.bin");
        const std::string finalBin = request.imageBase + ".bin";
        if (entries) {
            const std::string xml = work.File("videocd.xml");
            if (!WriteText(xml, VcdxbuildXml(request))) {
                outcome.message = "Cannot make the disc image " + image + ": its control file cannot be written.";
                return outcome;
            }
            if (!step({"vcdxbuild", "--progress", "--cue-file=" + cue, "--bin-file=" + bin, xml}, "Writing the CD image"))
                return outcome;
        } else if (!step(VcdimagerArguments(request, cue, bin), "Writing the CD image")) {
            return outcome;
        }
        // The cue names its .bin by the name it was written under; it must name the final one.
        const std::string finalCue = work.File("final.cue");
        if (!RewriteCue(cue, fs::path(finalBin).filename().string(), finalCue) || !MoveInto(bin, finalBin)) {
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        if (!MoveInto(finalCue, image)) {
            std::error_code error;
            fs::remove(finalBin, error);
            outcome.message = "Cannot make the disc image " + image + ": it cannot be written there.";
            return outcome;
        }
        outcome.files = {image, finalBin};
        outcome.imageBytes = FileBytes(finalBin);
    }
    outcome.made = true;
    return outcome;
}
