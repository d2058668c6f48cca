// Archive list lines from arbitrary bytes (lists come from discs): every
// path a line resolves to is a regular file under the list's root, reached
// without a symbolic link.
#include "client/playback/PlaybackList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A disc with a few folders and files in mixed case, a link out of it, and
// files beside it that no line may reach.
struct Disc {
    Disc() {
        base = fs::temp_directory_path() / ("kx-list-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(base);
        root = base / "disc";
        fs::create_directories(root / "REC" / "Day1");
        fs::create_directories(root / "rec2");
        fs::create_directories(base / "outside");
        for (const fs::path& p : {root / "REC" / "Day1" / "a.kxr", root / "REC" / "B.KXR", root / "rec2" / "c.kxa",
                                  root / "index.kxl", base / "outside" / "secret.kxr", base / "top.kxr"}) {
            std::ofstream(p) << "x";
        }
        fs::create_symlink(base / "outside" / "secret.kxr", root / "REC" / "link.kxr");
        fs::create_directory_symlink(base / "outside", root / "away");
        rootText = root.string();
    }
    ~Disc() { fs::remove_all(base); }
    fs::path base;
    fs::path root;
    std::string rootText;
};

void Check(const Disc& disc, const std::string& path) {
    if (path.compare(0, disc.rootText.size() + 1, disc.rootText + "/") != 0) {
        std::abort(); // outside the root
    }
    for (fs::path at = path; at.string().size() > disc.rootText.size(); at = at.parent_path()) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            std::abort(); // through a link, or nothing there
        }
        if (at.filename() == "..") {
            std::abort();
        }
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Disc disc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : playlist::SplitListLines(text)) {
        if (const auto path = playlist::ResolveListLine(disc.root.string(), line)) {
            Check(disc, *path);
        }
    }
    return 0;
}
