// A synthetic product log tree of about 100 MB for the zip benchmarks: log
// files of text lines in a few folders, and some binary files (dumps), made
// in a fresh temporary folder and removed with it. The same seed gives the
// same bytes, so every side packs the same tree.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace qvbench {

class SyntheticLogTree {
public:
    explicit SyntheticLogTree(std::size_t totalBytes = std::size_t{100} << 20)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/zipbench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        _root = pattern;
        _tree = _root / "Tessarin";
        std::mt19937 random(49);
        const char* folders[] = {"", "Wizard", "Wizard/log1", "Client", "Client/old"};
        std::size_t written = 0;
        for (int file = 0; written < totalBytes; ++file) {
            const std::filesystem::path folder = _tree / folders[file % 5];
            std::filesystem::create_directories(folder);
            const bool binary = file % 10 == 9;
            const std::size_t size = std::min<std::size_t>(totalBytes - written, (1 + random() % 4) << 20);
            const std::filesystem::path path = folder / ((binary ? "dump" : "log") + std::to_string(file) +
                                                         (binary ? ".dmp" : ".log"));
            writeFile(path, size, binary, random);
            written += size;
            _bytes += size;
        }
    }
    ~SyntheticLogTree() { std::filesystem::remove_all(_root); }
    SyntheticLogTree(const SyntheticLogTree&) = delete;
    SyntheticLogTree& operator=(const SyntheticLogTree&) = delete;

    // The tree's top folder, and a folder beside it for outputs.
    const std::filesystem::path& tree() const { return _tree; }
    const std::filesystem::path& root() const { return _root; }
    std::size_t bytes() const { return _bytes; }

private:
    static void writeFile(const std::filesystem::path& path, std::size_t size, bool binary, std::mt19937& random)
    {
        static const char* const kWords[] = {"connect", "proxy", "gateway", "timeout", "TLS", "SOCKS",
                                             "resolved", "failed", "retry", "session", "join", "ping"};
        std::string content;
        content.reserve(size + 256);
        while (content.size() < size) {
            if (binary) {
                content += static_cast<char>(random());
                continue;
            }
            content += "2026-12-15 13:";
            content += std::to_string(10 + random() % 50) + ":" + std::to_string(10 + random() % 50) + ".";
            content += std::to_string(100 + random() % 900) + " PST i: 4711 1234 Wizard ";
            for (int word = 0; word < 6; ++word) {
                content += kWords[random() % 12];
                content += ' ';
            }
            content += std::to_string(random() % 100000) + "\r\n";
        }
        content.resize(size);
        std::ofstream(path, std::ios::binary) << content;
    }

    std::filesystem::path _root;
    std::filesystem::path _tree;
    std::size_t _bytes = 0;
};

}  // namespace qvbench
