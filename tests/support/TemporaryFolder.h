#pragma once
// A fresh folder under $TMPDIR (else /tmp), removed with everything in it when
// the object goes.

#include <filesystem>

namespace qvtest {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace qvtest
