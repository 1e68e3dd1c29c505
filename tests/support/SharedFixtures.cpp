#include "support/SharedFixtures.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Names the build of the suite binary that runs: its modification time and size. A set whose
/// stamp names another build is made again.
std::string BuildStamp()
{
    struct stat status {};
    if (stat("/proc/self/exe", &status) != 0)
        return "";
    std::ostringstream stamp;
    stamp << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec << " " << status.st_size << "\n";
    return stamp.str();
}

/// A made set is a folder that holds the files, and beside them the file that names the build
/// that made it (written last), so that the set's own folder holds nothing but its files.
constexpr const char* kFilesFolder = "files";
constexpr const char* kStampFile = "made-by";

/// Where the suite binary keeps its sets: a folder of its own under the build folder.
fs::path SuiteFolder()
{
    std::error_code ignored;
    const fs::path binary = fs::read_symlink("/proc/self/exe", ignored);
    return fs::path(QUENBAR_BUILD_DIR) / "tests" / "shared-fixtures" / binary.filename();
}

bool MadeByThisBuild(const fs::path& folder, const std::string& stamp)
{
    std::ifstream in(folder / kStampFile);
    std::stringstream text;
    text << in.rdbuf();
    return !stamp.empty() && in && text.str() == stamp;
}

/// Failures reported so far to the test, the test suite or the run that is going on.
int ReportedFailures()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const testing::TestResult* result = &unit.ad_hoc_test_result();
    if (const testing::TestInfo* test = unit.current_test_info())
        result = test->result();
    else if (const testing::TestSuite* suite = unit.current_test_suite())
        result = &suite->ad_hoc_test_result();
    int failures = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

std::vector<const SharedFixtureSet*>& DeclaredSets()
{
    static std::vector<const SharedFixtureSet*> sets;
    return sets;
}

/// A set this process had to make for itself because another made the folder at the same time
/// from another build; removed when the process ends.
struct PrivateCopies {
    ~PrivateCopies()
    {
        std::error_code ignored;
        for (const std::string& folder : folders)
            fs::remove_all(folder, ignored);
    }
    std::vector<std::string> folders;
};

} // namespace

SharedFixtureSet::SharedFixtureSet(std::string setName, std::function<bool(const std::string&)> maker)
    : name(std::move(setName)), make(std::move(maker))
{
    DeclaredSets().push_back(this);
}

const std::string& SharedFixtureSet::Folder() const
{
    if (looked)
        return folder;
    looked = true;
    const std::string stamp = BuildStamp();
    const fs::path suite = SuiteFolder();
    const fs::path made = suite / name;
    if (MadeByThisBuild(made, stamp)) {
        folder = (made / kFilesFolder).string();
        return folder;
    }
    // Made beside its place and moved there whole, so that no test sees half a set.
    std::error_code error;
    fs::create_directories(suite, error);
    std::string pattern = (suite / ("." + name + ".making-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a folder for the fixture set " << name << " under " << suite;
        return folder;
    }
    const fs::path files = fs::path(pattern) / kFilesFolder;
    fs::create_directory(files, error);
    const int failuresBefore = ReportedFailures();
    const bool madeWell = !error && make(files.string()) && ReportedFailures() == failuresBefore;
    if (!madeWell) {
        fs::remove_all(pattern, error);
        ADD_FAILURE() << "the fixture set " << name << " could not be made";
        return folder;
    }
    std::ofstream(fs::path(pattern) / kStampFile) << stamp;
    // A set from an earlier build makes way; one that another process made meanwhile for this
    // build is used instead of this one.
    if (fs::exists(made) && !MadeByThisBuild(made, stamp)) {
        std::string old = (suite / ("." + name + ".old-XXXXXX")).string();
        if (mkdtemp(old.data())) {
            std::rename(made.c_str(), (fs::path(old) / name).c_str());
            fs::remove_all(old, error);
        }
    }
    if (std::rename(pattern.c_str(), made.c_str()) == 0) {
        folder = (made / kFilesFolder).string();
    } else if (MadeByThisBuild(made, stamp)) {
        fs::remove_all(pattern, error);
        folder = (made / kFilesFolder).string();
    } else {
        static PrivateCopies privateCopies;
        privateCopies.folders.push_back(pattern);
        folder = files.string();
    }
    return folder;
}

bool SharedFixtureSet::MakeAll()
{
    bool all = true;
    for (const SharedFixtureSet* set : DeclaredSets())
        all = !set->Folder().empty() && all;
    return all;
}
