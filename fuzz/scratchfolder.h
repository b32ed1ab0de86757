#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// A folder of the fuzz run's own under /tmp, named after name, removed with the object. Kept as
// a static, it goes when the process ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) : m_path(std::string("/tmp/") + name + ".XXXXXX")
    {
        if (!mkdtemp(m_path.data()))
            std::abort();
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file in the folder.
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
