// Fixture files that the tests of a suite share, made once per build of the
// suite instead of once per test process: into a folder under the build folder,
// by the suite's fixture step before its tests run, or by the first test that
// asks for them when a test runs alone. A set made by an earlier build of the
// suite is made again.
#pragma once

#include <functional>
#include <string>

/// A set of fixture files in a folder of its own. Tests only read its files; a test that needs
/// to change one copies it into a folder of its own first.
class SharedFixtureSet {
public:
    /// make fills the (empty) folder it is given; false, or a test failure while it runs, means
    /// the set could not be made. Declared at namespace scope, so that the fixture step knows
    /// every set of the suite; nothing is made at declaration.
    SharedFixtureSet(std::string name, std::function<bool(const std::string& folder)> make);
    SharedFixtureSet(const SharedFixtureSet&) = delete;
    SharedFixtureSet& operator=(const SharedFixtureSet&) = delete;

    /// The folder of the set, made first when this build of the suite has not made it yet;
    /// empty when it could not be made (what failed is reported where it failed).
    const std::string& Folder() const;
    /// A file of the set.
    std::string File(const std::string& file) const { return Folder() + "/" + file; }

    /// Makes every set the suite declares that is not made yet; false when one could not be.
    static bool MakeAll();

private:
    std::string name;
    std::function<bool(const std::string&)> make;
    /// Looked up (and made) once per process.
    mutable bool looked = false;
    mutable std::string folder;
};

/// The argument that runs a suite binary as its fixture step: it makes the suite's sets and exits.
inline constexpr const char* kMakeSharedFixtures = "--make-shared-fixtures";
